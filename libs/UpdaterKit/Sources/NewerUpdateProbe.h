#pragma once

#include "AppcastCandidateParser.h"
#include "HTTPFailure.h"
#include "UpdateBundle.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <variant>

namespace UpdaterKit {

// Asks a channel's feed document, once and without disturbing the update framework's running
// cycle, whether it now offers a build newer than the staged one: it fetches the feed, checks
// its signature when the bundle requires a signed feed, and reports the best build among the
// items allowed for the channel. The inline engine starts one when the user asks for a check
// while an update waits to be installed.
//
// The transfer, the signature check and the parsing run on a worker thread; the outcome comes
// back on the GUI thread, at most once. Once the probe is cancelled or destroyed no outcome is
// delivered, and a transfer still under way is stopped.
class NewerUpdateProbe final : public QObject {
    Q_OBJECT
public:
    // A status outside 200 to 299, or a body whose content encoding cannot be undone; and a feed
    // whose required signature is missing or wrong, or no key to check it with.
    enum class ProbeError { badServerResponse, invalidFeedSignature };
    // The probe's own errors, or the transfer's (no connection, a broken one, the timeout).
    using Error = std::variant<ProbeError, HTTPKit::HTTPFailure>;

    struct Found {
        QString buildVersion;
        QString displayVersion;
        bool operator==(const Found&) const = default;
    };
    struct Failed {
        Error error;
        bool operator==(const Failed&) const = default;
    };
    struct NoUpdateFound {
        bool operator==(const NoUpdateFound&) const = default;
    };
    using Outcome = std::variant<Found, Failed, NoUpdateFound>;
    using Candidate = UpdateCandidate;
    using Completion = std::function<void(const Outcome& outcome)>;

    static constexpr const char* userAgent = "Trevik NewerUpdateProbe";
    // How long the whole transfer may take, redirects included.
    static constexpr std::chrono::seconds timeout { 30 };

    // Stores its arguments; nothing starts before start().
    NewerUpdateProbe(QUrl feedURL, QSet<QString> allowedChannels, UpdateBundle bundle, Completion completion,
        QObject* parent = nullptr);
    // Cancels the probe.
    ~NewerUpdateProbe() override;

    // Begins the fetch, once; later calls do nothing. GUI thread.
    void start();
    // No outcome is delivered afterwards.
    void cancel();

    // The signed part of `feed` when its signature checks out under the Base64 public key, else
    // none (FeedSignature::verifiedContent).
    static std::optional<QByteArray> verifiedSignedFeedContent(
        const QByteArray& feed, const QString& publicEDKeyBase64);

    // The newest build among the feed's items whose channel is absent or in `allowedChannels`
    // (an empty set keeps only items without a channel), by the framework's version order; on
    // equal versions the earlier item wins. None for a feed that is not well-formed XML or has
    // no such item.
    static std::optional<Candidate> bestCandidate(const QByteArray& appcastData, const QSet<QString>& allowedChannels);

private:
    QUrl m_feedURL;
    QSet<QString> m_allowedChannelSet;
    UpdateBundle m_bundle;
    Completion m_completion;
    bool m_started = false;
    std::stop_source m_task;
};

} // namespace UpdaterKit
