/*
 * Sends feedback upload chunks as HTTP PUT requests on a two-thread pool, gated by the network
 * policy. put queues send. send checks the URL against the policy, sends through a client built on
 * first use, and maps the result to refused, unreachable or answered.
 */
#include "URLSessionFeedbackUploader.h"

#include "DecimalInteger.h"
#include "SkerrowLoopbackGuard.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace SkerrowKit {

namespace {

QUrl withoutQuery(const QUrl& url)
{
    QUrl stripped = url;
    stripped.setQuery(QString()); // a null text removes the query, "?" included
    return stripped;
}

} // namespace

URLSessionFeedbackUploader::URLSessionFeedbackUploader(
    SkerrowNetworkPolicy networkPolicy, std::chrono::milliseconds timeout, const QProcessEnvironment& environment)
    : m_policy(networkPolicy)
    , m_timeout(timeout)
{
    if (m_policy == SkerrowNetworkPolicy::automatic
        && SkerrowNetworkPolicy::isTestProcess(environment, SkerrowNetworkPolicy::TestFramework::absent))
        m_policy = SkerrowNetworkPolicy::disabled;
    // The courier puts one chunk at a time; a second thread only serves a second courier.
    m_pool.setMaxThreadCount(2);
}

URLSessionFeedbackUploader::~URLSessionFeedbackUploader()
{
    // Queued sends capture this, so they must finish before the members they use are destroyed.
    m_pool.waitForDone();
}

QFuture<FeedbackUploadReply> URLSessionFeedbackUploader::put(
    const QUrl& url, const QString& contentRange, const QByteArray& body)
{
    // The URL, range and body are captured by value, so the caller's objects may go away before
    // the send runs.
    return QtConcurrent::run(&m_pool, [this, url, contentRange, body] { return send(url, contentRange, body); });
}

const HTTPKit::HTTPClient& URLSessionFeedbackUploader::client()
{
    std::lock_guard lock(m_mutex);
    if (!m_client) {
        HTTPKit::HTTPClientOptions options;
        options.timeout = std::min<std::chrono::milliseconds>(requestTimeout, m_timeout);
        // Redirects are not followed, so a permitted URL cannot lead elsewhere. Under
        // loopbackOnly, proxies are off and every request passes the loopback guard with its query
        // stripped, matching permitsLoopbackSession.
        options.followRedirects = false;
        options.useProxies = m_policy != SkerrowNetworkPolicy::loopbackOnly;
        if (m_policy == SkerrowNetworkPolicy::loopbackOnly)
            options.requestGuard = [](const QUrl& url) { return SkerrowLoopbackGuard::check(withoutQuery(url)); };
        m_client.emplace(std::move(options));
    }
    return *m_client;
}

FeedbackUploadReply URLSessionFeedbackUploader::send(
    const QUrl& url, const QString& contentRange, const QByteArray& body)
{
    // This check runs before client(), so a refused URL never causes the client to be built.
    if (!permits(url, m_policy))
        return FeedbackUploadReply::refused();
    HTTPKit::HTTPRequest request;
    request.url = url.toString(QUrl::FullyEncoded);
    request.method = QStringLiteral("PUT");
    request.body = body;
    request.headers.insert(QStringLiteral("Content-Range"), { contentRange });
    const HTTPKit::HTTPResult result = client().send(request);
    const auto* response = std::get_if<HTTPKit::HTTPResponse>(&result);
    if (!response)
        return FeedbackUploadReply::unreachable();
    return FeedbackUploadReply::answered(
        response->status, response->header(u"range"), retryAfter(response->header(u"retry-after")));
}

std::optional<std::chrono::seconds> URLSessionFeedbackUploader::retryAfter(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    // Only a count of seconds, with blanks removed, is accepted. A negative count or text the
    // parser rejects gives no delay.
    const std::optional<std::int64_t> seconds = Platform::parseDecimalInteger(withoutBlanks(*value));
    if (!seconds || *seconds < 0)
        return std::nullopt;
    return std::chrono::seconds(*seconds);
}

bool URLSessionFeedbackUploader::permits(const QUrl& url, SkerrowNetworkPolicy policy)
{
    switch (policy) {
    case SkerrowNetworkPolicy::automatic:
        // automatic demands an absolute https URL with a host and no user or password. Queries and
        // ports are not looked at.
        return url.isValid() && !url.isRelative() && url.scheme() == u"https" && !url.host().isEmpty()
            && url.userName().isEmpty() && url.password().isEmpty();
    case SkerrowNetworkPolicy::loopbackOnly:
        return permitsLoopbackSession(url);
    case SkerrowNetworkPolicy::disabled:
        break;
    }
    return false;
}

bool URLSessionFeedbackUploader::permitsLoopbackSession(const QUrl& url)
{
    if (!url.isValid())
        return false;
    // Stripping the query first lets loopback upload URLs carry one, since permitsLoopback refuses
    // any query.
    return SkerrowNetworkPolicy::permitsLoopback(withoutQuery(url));
}

} // namespace SkerrowKit
