#pragma once

#include "AttributeValue.h"
#include "HangRecord.h"
#include "MessageEquality.h"
#include "MetricKitDiagnostic.h"
#include "OneShotContinuation.h"
#include "OperationOutcome.h"
#include "skerrow/v1/client.pb.h"
#include "SkerrowAccount.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace SkerrowKit {

// An event's attributes by key; the map keeps them sorted, as the worker records them.
using Attributes = std::map<QString, AttributeValue>;

// The worker's answer to `counts`: journaled events and crash reports not yet sent.
struct PendingCounts {
    std::int64_t events = 0;
    std::int64_t reports = 0;
    bool operator==(const PendingCounts&) const = default;
};

// One request to the diagnostics worker. Callers on any thread build a command and yield it to
// the command channel; the worker handles the commands one at a time, in the order the channel
// accepted them. `at` is always the instant the command was made, from the service's clock.
struct Command {
    struct Identify {
        std::optional<SkerrowAccount> account;
        skerrow::v1::Identifiers identifiers;
        bool operator==(const Identify&) const = default;
    };
    struct Track {
        QString name;
        Attributes attributes;
        QString screen;
        QDateTime at;
        bool operator==(const Track&) const = default;
    };
    struct Screen {
        QString name;
        QString previous;
        QDateTime at;
        bool operator==(const Screen&) const = default;
    };
    struct Foreground {
        QDateTime at;
        bool operator==(const Foreground&) const = default;
    };
    struct Background {
        QDateTime at;
        bool operator==(const Background&) const = default;
    };
    struct Terminate {
        QDateTime at;
        std::optional<OneShotContinuation<>> done;
        bool operator==(const Terminate&) const = default;
    };
    struct MemoryWarning {
        std::uint64_t footprint = 0;
        std::uint64_t available = 0;
        QDateTime at;
        bool operator==(const MemoryWarning&) const = default;
    };
    struct Hang {
        HangRecord record;
        QDateTime at;
        bool operator==(const Hang&) const = default;
    };
    struct Error {
        QString id;
        QString name;
        QString message;
        QString screen;
        bool foreground = false;
        QDateTime at;
        bool operator==(const Error&) const = default;
    };
    struct Operation {
        QString name;
        QString id;
        int attempt = 1;
        // Absent when the attempt starts.
        std::optional<Observability::OperationOutcome> outcome;
        std::uint64_t durationMs = 0;
        // The consent generation the operation began under.
        std::int64_t generation = 0;
        QDateTime at;
        bool operator==(const Operation&) const = default;
    };
    struct MetricKit {
        std::vector<MetricKitDiagnostic> diagnostics;
        std::int64_t generation = 0;
        QDateTime at;
        bool operator==(const MetricKit&) const = default;
    };
    struct ExitCounts {
        std::map<QString, std::int64_t> counts;
        std::int64_t generation = 0;
        QDateTime at;
        bool operator==(const ExitCounts&) const = default;
    };
    struct SetConsent {
        bool consent = false;
        // The consent generation after the change.
        std::int64_t generation = 0;
        QDateTime at;
        bool operator==(const SetConsent&) const = default;
    };
    struct Flush {
        OneShotContinuation<> done;
        bool operator==(const Flush&) const = default;
    };
    struct Counts {
        OneShotContinuation<PendingCounts> answer;
        bool operator==(const Counts&) const = default;
    };
    struct Shutdown {
        OneShotContinuation<> done;
        bool operator==(const Shutdown&) const = default;
    };
    struct PolicyChanged {
        bool operator==(const PolicyChanged&) const = default;
    };
    struct Start {
        bool operator==(const Start&) const = default;
    };
    struct Tick {
        bool operator==(const Tick&) const = default;
    };

    // The cases in their fixed order.
    using Case = std::variant<Identify, Track, Screen, Foreground, Background, Terminate, MemoryWarning, Hang, Error,
        Operation, MetricKit, ExitCounts, SetConsent, Flush, Counts, Shutdown, PolicyChanged, Start, Tick>;

    Case value;

    template <typename C>
    requires std::is_constructible_v<Case, C&&> Command(C&& item)
        : value(std::forward<C>(item))
    {
    }

    // The case's payload, or null when the command is another case.
    template <typename C> const C* as() const { return std::get_if<C>(&value); }

    // The bytes the command is estimated to hold while it waits in the channel: texts by their
    // UTF-8 length plus a fixed overhead per command and per entry. Commands that only steer
    // the worker (consent, flush, shutdown, lifecycle marks, identify, start, tick) cost 0 and
    // so always pass the channel's budget.
    std::int64_t dataCost() const;

    bool operator==(const Command&) const = default;
};

} // namespace SkerrowKit
