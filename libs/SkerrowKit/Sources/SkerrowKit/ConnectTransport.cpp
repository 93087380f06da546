/*
 * Implements SkerrowTransport over two Connect ingest clients and a lazily built feedback client.
 * Each call runs as a task on a private pool of at most eight threads, and its QFuture is
 * returned. The constructor settles the network policy once; when the network is blocked, every
 * call returns a ready permanent failure without starting a task. Inside a task, the request's
 * Client envelope supplies the version headers, and result and failure turn the ConnectResponse
 * into the message or a TransportFailure, with pushback reading the server's retry delay.
 */
#include "ConnectTransport.h"

#include "DecimalInteger.h"
#include "SkerrowLoopbackGuard.h"

#include <QtConcurrent/QtConcurrentRun>

#include <limits>

namespace SkerrowKit {

namespace v1 = skerrow::v1;
using std::chrono::milliseconds;

namespace {

// Trims blanks (tabs and every space separator) but not line breaks from both ends.
QStringView trimBlanks(QStringView text)
{
    // Separator_Space covers the plain space and no-break spaces, while CR and LF belong to other
    // categories and so stay in place.
    const auto isBlank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

std::optional<std::int64_t> headerNumber(const HeaderMap& metadata, const QString& name)
{
    const auto found = metadata.constFind(name);
    // An absent header, or one listed without values, gives none. Only the first value is read, so
    // values [5, 7] read as 5.
    if (found == metadata.cend() || found->isEmpty())
        return std::nullopt;
    return Platform::parseDecimalInteger(trimBlanks(found->first()));
}

// The four calls other than Track never carry the advertising and consent identifiers.
template <typename Request> Request withoutIdentifiers(Request request)
{
    // The has_client check keeps a request without a client from gaining an empty one, which
    // mutable_client would create.
    if (request.has_client())
        request.mutable_client()->clear_identifiers();
    return request;
}

} // namespace

ConnectTransport::ConnectTransport(QUrl host, QUrl advertisingHost, TextProvider writeKey,
    SkerrowRequestMetadata metadata, TextProvider environment, milliseconds timeout, milliseconds feedbackTimeout,
    SkerrowNetworkPolicy networkPolicy)
    : m_host(std::move(host))
    , m_feedbackTimeout(feedbackTimeout)
    , m_policy(networkPolicy)
    , m_metadata(std::move(metadata))
    , m_environment(std::move(environment))
    , m_writeKey(std::move(writeKey))
{
    switch (networkPolicy) {
    case SkerrowNetworkPolicy::automatic:
        // Linux has no test-framework class to look for; the environment rules decide.
        if (SkerrowNetworkPolicy::isTestProcess(
                QProcessEnvironment::systemEnvironment(), SkerrowNetworkPolicy::TestFramework::absent)) {
            // The stored policy becomes disabled, so policy() reports it and both clients are
            // built under it.
            m_policy = SkerrowNetworkPolicy::disabled;
            m_networkBlocked = true;
        }
        break;
    case SkerrowNetworkPolicy::loopbackOnly:
        // Either host failing the loopback check blocks every call, including those to the other
        // host. The policy stays loopbackOnly, so the clients still get the guard.
        m_networkBlocked
            = !SkerrowNetworkPolicy::permitsLoopback(m_host) || !SkerrowNetworkPolicy::permitsLoopback(advertisingHost);
        break;
    case SkerrowNetworkPolicy::disabled:
        m_networkBlocked = true;
        break;
    }
    // Both are built even when blocked; building a client does no input or output.
    m_client = ConnectTransport::client(m_host, timeout, m_policy);
    m_advertisingClient = ConnectTransport::client(advertisingHost, timeout, m_policy);
    // At most eight calls run at once; any further ones wait in the pool's queue.
    m_pool.setMaxThreadCount(8);
}

ConnectTransport::~ConnectTransport()
{
    // Waiting in the destructor body, before any member is destroyed, lets running tasks that use
    // this still find the clients and providers alive.
    m_pool.waitForDone();
}

ConnectTransport::Client ConnectTransport::client(
    const QUrl& host, milliseconds timeout, SkerrowNetworkPolicy policy) const
{
    ConnectClientOptions options;
    options.timeout = timeout;
    // Any other policy leaves the options' default guard and proxy settings.
    if (policy == SkerrowNetworkPolicy::loopbackOnly) {
        options.requestGuard = &SkerrowLoopbackGuard::check;
        options.useProxies = false;
    }
    return std::make_shared<Skerrow_V1_IngestServiceClient>(std::make_shared<ConnectClient>(host, std::move(options)));
}

ConnectTransport::Client ConnectTransport::feedbackClient()
{
    // Held only while the client is looked up or built, never during a call.
    std::lock_guard lock(m_feedbackLock);
    // Built once under the lock, because tasks on several pool threads may ask at the same moment;
    // later callers share the same client.
    if (!m_feedbackClient)
        m_feedbackClient = client(m_host, m_feedbackTimeout, m_policy);
    return m_feedbackClient;
}

HeaderMap ConnectTransport::headers(const v1::Client& client) const
{
    // operator[] replaces any metadata value under these names, and an empty version or build is
    // still sent as an empty value.
    HeaderMap headers = m_metadata.headers();
    headers[QStringLiteral("x-skerrow-version")] = { QString::fromStdString(client.app_version()) };
    headers[QStringLiteral("x-skerrow-build")] = { QString::fromStdString(client.build()) };
    headers[QStringLiteral("x-skerrow-key")] = { m_writeKey() };
    headers[QStringLiteral("x-skerrow-environment")] = { m_environment() };
    return headers;
}

std::optional<milliseconds> ConnectTransport::pushback(const HeaderMap& metadata)
{
    // A negative millisecond value is ignored and the lookup falls through to retry-after.
    if (const auto ms = headerNumber(metadata, QStringLiteral("skerrow-retry-after-ms")); ms && *ms >= 0)
        return milliseconds(*ms);
    if (const auto seconds = headerNumber(metadata, QStringLiteral("retry-after")); seconds && *seconds >= 0) {
        // Clamping to INT64_MAX / 1000 keeps the multiplication by 1000 from overflowing; "120"
        // gives 120000 ms.
        constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max() / 1000;
        return milliseconds(std::min(*seconds, largest) * 1000);
    }
    return std::nullopt;
}

TransportFailure ConnectTransport::failure(const ConnectError& error)
{
    switch (error.code) {
    case ConnectCode::canceled:
    case ConnectCode::unknown:
    case ConnectCode::deadlineExceeded:
    case ConnectCode::aborted:
    case ConnectCode::internal:
    case ConnectCode::unavailable:
        return TransportFailure::retryable(pushback(error.metadata));
    // Without a server delay, resource_exhausted is read as a request too large to retry.
    case ConnectCode::resourceExhausted:
        if (const auto after = pushback(error.metadata))
            return TransportFailure::retryable(after);
        return TransportFailure::tooLarge();
    default:
        break;
    }
    // Any remaining code that came with a failed exchange is still retried.
    if (error.transportError)
        return TransportFailure::retryable(pushback(error.metadata));
    // For example "permission_denied: " followed by the server's message, or just "not_found: "
    // when there was none.
    return TransportFailure::permanent(
        connectCodeName(error.code) + QStringLiteral(": ") + error.message.value_or(QString()));
}

template <typename Response>
TransportResult<Response> ConnectTransport::result(const ConnectResponse<Response>& response)
{
    if (const Response* message = response.message())
        return *message;
    // The variant holds one of the two, so with no message there is always an error to read.
    return failure(*response.error());
}

template <typename Response> QFuture<TransportResult<Response>> ConnectTransport::blocked()
{
    // Ready at once: no task is queued and no input or output happens.
    return QtFuture::makeReadyFuture(
        TransportResult<Response>(TransportFailure::permanent(QStringLiteral("test_network_blocked"))));
}

QFuture<TransportResult<v1::TrackResponse>> ConnectTransport::track(const v1::TrackRequest& request)
{
    if (m_networkBlocked)
        return blocked<v1::TrackResponse>();
    // The request is copied into the task, so the caller's copy may change after return. The
    // headers, and with them the providers, are read when the task runs on a pool thread.
    return QtConcurrent::run(&m_pool, [this, request] {
        // An unset identifiers or consent reads as defaults, which means the main address.
        const v1::Consent& consent = request.client().identifiers().consent();
        // Track is the only call that keeps the identifiers, and both conditions must hold to
        // choose the advertising address.
        const bool advertising = consent.ad_user_data() && consent.distribution() == "app_store";
        const Client& client = advertising ? m_advertisingClient : m_client;
        return result(client->track(request, headers(request.client())));
    });
}

QFuture<TransportResult<v1::ReportCrashResponse>> ConnectTransport::reportCrash(const v1::ReportCrashRequest& request)
{
    if (m_networkBlocked)
        return blocked<v1::ReportCrashResponse>();
    // The identifiers are stripped now, on a copy, before the task is queued.
    return QtConcurrent::run(&m_pool, [this, request = withoutIdentifiers(request)] {
        return result(m_client->reportCrash(request, headers(request.client())));
    });
}

QFuture<TransportResult<v1::GetConfigResponse>> ConnectTransport::getConfig(const v1::GetConfigRequest& request)
{
    if (m_networkBlocked)
        return blocked<v1::GetConfigResponse>();
    return QtConcurrent::run(&m_pool, [this, request = withoutIdentifiers(request)] {
        return result(m_client->getConfig(request, headers(request.client())));
    });
}

QFuture<TransportResult<v1::StartFeedbackResponse>> ConnectTransport::startFeedback(
    const v1::StartFeedbackRequest& request)
{
    if (m_networkBlocked)
        return blocked<v1::StartFeedbackResponse>();
    return QtConcurrent::run(&m_pool, [this, request = withoutIdentifiers(request)] {
        // The held copy of the shared pointer keeps the client alive for the whole call while the
        // lock is free.
        const Client client = feedbackClient();
        return result(client->startFeedback(request, headers(request.client())));
    });
}

QFuture<TransportResult<v1::SubmitFeedbackResponse>> ConnectTransport::submitFeedback(
    const v1::SubmitFeedbackRequest& request)
{
    if (m_networkBlocked)
        return blocked<v1::SubmitFeedbackResponse>();
    return QtConcurrent::run(&m_pool, [this, request = withoutIdentifiers(request)] {
        // The same lazily built feedback client as startFeedback, with its own timeout.
        const Client client = feedbackClient();
        return result(client->submitFeedback(request, headers(request.client())));
    });
}

} // namespace SkerrowKit
