#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <ostream>
#include <variant>

namespace SkerrowKit {

// How a call of the diagnostics transport failed, which tells the caller what to do next:
// try again later (no sooner than the server's push-back when it gave one), never send this
// request again, or send it in smaller pieces. Equal when the case and its payload are equal.
class TransportFailure {
public:
    struct Retryable {
        std::optional<std::chrono::milliseconds> after;
        bool operator==(const Retryable&) const = default;
    };
    struct Permanent {
        QString message;
        bool operator==(const Permanent&) const = default;
    };
    struct TooLarge {
        bool operator==(const TooLarge&) const = default;
    };

    static TransportFailure retryable(std::optional<std::chrono::milliseconds> after = std::nullopt)
    {
        return TransportFailure(Retryable { after });
    }
    static TransportFailure permanent(QString message) { return TransportFailure(Permanent { std::move(message) }); }
    static TransportFailure tooLarge() { return TransportFailure(TooLarge {}); }

    const std::variant<Retryable, Permanent, TooLarge>& value() const { return m_value; }
    bool isRetryable() const { return std::holds_alternative<Retryable>(m_value); }
    bool isPermanent() const { return std::holds_alternative<Permanent>(m_value); }
    bool isTooLarge() const { return std::holds_alternative<TooLarge>(m_value); }

    bool operator==(const TransportFailure&) const = default;

private:
    template <typename Case>
    explicit TransportFailure(Case value)
        : m_value(std::move(value))
    {
    }

    std::variant<Retryable, Permanent, TooLarge> m_value;
};

// Readable form for logs and test output: "retryable(after: 2000 ms)", "permanent(...)", "tooLarge".
QString describe(const TransportFailure& failure);

inline std::ostream& operator<<(std::ostream& out, const TransportFailure& failure)
{
    return out << describe(failure).toStdString();
}

} // namespace SkerrowKit
