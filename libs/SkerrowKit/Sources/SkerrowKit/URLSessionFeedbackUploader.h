#pragma once

#include "FeedbackUploader.h"
#include "HTTPClient.h"
#include "SkerrowNetworkPolicy.h"

#include <QProcessEnvironment>
#include <QThreadPool>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace SkerrowKit {

// The service's own attachment uploader, on the shared HTTP client. Each put is one PUT with
// the chunk in memory; redirects are never followed (a 3xx answer is the reply itself, so a
// 308 always reaches the courier as a 308); no cookies or cache are kept, no proxy is used for
// loopback, and the body goes without a 100-continue round trip. A request may take 60 s,
// and never longer than the configured feedback timeout.
//
// Policy: `automatic` puts to https addresses only, and becomes `disabled` in a process that
// runs tests; `loopbackOnly` puts only to this machine, and the loopback guard is asked again
// before every request; `disabled` puts nothing. A refused address answers `refused` without
// any connection.
class URLSessionFeedbackUploader final : public FeedbackUploader {
public:
    static constexpr std::chrono::seconds requestTimeout { 60 };

    URLSessionFeedbackUploader(SkerrowNetworkPolicy networkPolicy, std::chrono::milliseconds timeout,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~URLSessionFeedbackUploader() override;

    QFuture<FeedbackUploadReply> put(const QUrl& url, const QString& contentRange, const QByteArray& body) override;

    SkerrowNetworkPolicy policy() const { return m_policy; }

    // The "Retry-After" header as whole seconds: a decimal integer, not negative, blanks
    // around it allowed. A date, a fraction or anything else gives none.
    static std::optional<std::chrono::seconds> retryAfter(const std::optional<QString>& value);
    // Whether `url` may be used under `policy`.
    static bool permits(const QUrl& url, SkerrowNetworkPolicy policy);
    // The loopback rule alone, with any query left out (an upload address may carry one).
    static bool permitsLoopbackSession(const QUrl& url);

private:
    FeedbackUploadReply send(const QUrl& url, const QString& contentRange, const QByteArray& body);
    const HTTPKit::HTTPClient& client();

    SkerrowNetworkPolicy m_policy;
    std::chrono::milliseconds m_timeout;
    std::mutex m_mutex;
    // Made on first use, so an uploader that never puts opens nothing.
    std::optional<HTTPKit::HTTPClient> m_client;
    QThreadPool m_pool;
};

} // namespace SkerrowKit
