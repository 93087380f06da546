#include "HTTPClient.h"

#include <QScopeGuard>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

namespace HTTPKit {
namespace {

using Clock = std::chrono::steady_clock;

// Browsers and the platform's URL loading follow at most a handful of hops; so do we.
constexpr int maximumRedirects = 16;
constexpr int maximumIdleConnections = 16;

HTTPFailure failure(HTTPFailure::Reason reason, const QString& domain, int code, const QString& description)
{
    return { reason, TransportError { domain, code, description } };
}

HTTPFailure curlFailure(CURLcode code, const QString& description)
{
    const auto reason
        = code == CURLE_OPERATION_TIMEDOUT ? HTTPFailure::Reason::timedOut : HTTPFailure::Reason::exchangeFailed;
    return failure(reason, QStringLiteral("curl"), int(code), description);
}

// Where the pieces of an answer go: its head and, unless a sink takes a 2xx body, its body.
struct AnswerTarget {
    HTTPResponseReader reader;
    const std::function<bool(const HTTPResponse&, QByteArrayView)>* sink = nullptr;
    std::optional<HTTPResponse> sunkHead; // the head of the answer whose body goes to the sink
    bool sinkRefused = false;
};

std::size_t receiveBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* target = static_cast<AnswerTarget*>(user);
    const QByteArrayView piece(data, qsizetype(size * count));
    if (*target->sink) {
        if (!target->sunkHead) {
            HTTPResponse head = target->reader.head();
            if (head.status >= 200 && head.status <= 299)
                target->sunkHead = std::move(head);
        }
        if (target->sunkHead) {
            target->sinkRefused = !(*target->sink)(*target->sunkHead, piece);
            return target->sinkRefused ? 0 : size * count;
        }
    }
    // Taking less than offered makes libcurl end the transfer with CURLE_WRITE_ERROR.
    return target->reader.addBody(piece) ? size * count : 0;
}

std::size_t receiveHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    static_cast<AnswerTarget*>(user)->reader.addHeaderLine(QByteArrayView(data, qsizetype(size * count)));
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void initialiseCurl()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer knows besides its answer: the caller's stop token, and whether libcurl may
// send the request again on a fresh connection when a reused one dies before any answer.
struct Exchange {
    const std::stop_token* cancel = nullptr;
    bool mayResend = false;
    int requestsStarted = 0;
    bool resendRefused = false;
};

// Returning non-zero makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK.
int checkCancellation(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const Exchange*>(user)->cancel->stop_requested() ? 1 : 0;
}

// libcurl calls this before each request it sends in a transfer. A second call means that a
// kept-alive connection died before the answer and libcurl is about to send the request again
// on a new one: the server may well have acted on the first copy, so only a GET or a HEAD goes
// out again; anything else ends here, and the caller's own retry policy decides.
int checkRequestStart(void* user, char*, char*, int, int)
{
    auto* exchange = static_cast<Exchange*>(user);
    if (++exchange->requestsStarted > 1 && !exchange->mayResend) {
        exchange->resendRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

HTTPFailure cancelledFailure()
{
    const auto reason = HTTPFailure::Reason::cancelled;
    return failure(reason, QString::fromLatin1(HTTPFailure::errorDomain), int(reason),
        QStringLiteral("the request was cancelled"));
}

// Bytes moved so far in either direction: the request sent, the answer's headers and body.
curl_off_t bytesMoved(CURL* handle)
{
    curl_off_t uploaded = 0;
    curl_off_t downloaded = 0;
    long requestBytes = 0;
    long headerBytes = 0;
    curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
    curl_easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &requestBytes);
    curl_easy_getinfo(handle, CURLINFO_HEADER_SIZE, &headerBytes);
    return uploaded + downloaded + requestBytes + headerBytes;
}

enum class TransferEnd { finished, cancelled, stalled };

// Runs the transfer of `handle` to its end in a multi handle of its own, so that a stop
// request can wake the wait for the socket at once rather than at libcurl's next progress
// call (about once a second while a server is silent). `finished` when the transfer ran to its
// end, with its result in `result`; `cancelled` when it was stopped first; `stalled` when a
// non-zero `stallTimeout` passed with no byte moving either way. libcurl's own low-speed check
// averages the speed over the last seconds, so after a body went out quickly it saw no stall
// for five more seconds; this measures the time since the last byte moved.
TransferEnd transfer(
    CURL* handle, const std::stop_token& cancel, std::chrono::milliseconds stallTimeout, CURLcode& result)
{
    CURLM* multi = curl_multi_init();
    if (!multi) {
        result = CURLE_OUT_OF_MEMORY;
        return TransferEnd::finished;
    }
    const auto cleanUp = qScopeGuard([&] {
        curl_multi_remove_handle(multi, handle);
        curl_multi_cleanup(multi);
    });
    // The shared cache keeps at most this many idle connections; libcurl's default, four per
    // transfer of the multi handle, would close most of them when calls run side by side.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, long(maximumIdleConnections));
    curl_multi_add_handle(multi, handle);
    std::stop_callback wake(cancel, [multi] { curl_multi_wakeup(multi); });
    constexpr std::chrono::milliseconds longestWait { 1000 };
    curl_off_t moved = 0;
    auto lastProgress = Clock::now();
    for (;;) {
        int running = 0;
        if (const CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            return TransferEnd::finished;
        }
        if (running == 0) {
            int queued = 0;
            const CURLMsg* message = curl_multi_info_read(multi, &queued);
            result = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_RECV_ERROR;
            // The answer is complete: a stop requested meanwhile no longer takes it away.
            return result == CURLE_ABORTED_BY_CALLBACK && cancel.stop_requested() ? TransferEnd::cancelled
                                                                                  : TransferEnd::finished;
        }
        if (cancel.stop_requested())
            return TransferEnd::cancelled;
        auto wait = longestWait;
        if (stallTimeout.count() > 0) {
            const auto now = Clock::now();
            if (const curl_off_t movedNow = bytesMoved(handle); movedNow != moved) {
                moved = movedNow;
                lastProgress = now;
            }
            const auto stallLeft = std::chrono::ceil<std::chrono::milliseconds>(lastProgress + stallTimeout - now);
            if (stallLeft.count() <= 0)
                return TransferEnd::stalled;
            wait = std::min(wait, stallLeft);
        }
        curl_multi_poll(multi, nullptr, 0, int(wait.count()), nullptr);
    }
}

} // namespace

// Idle connections, resolved names and TLS sessions, shared by every transfer of one client
// and its copies, from any thread: libcurl asks for the lock of one kind of data at a time.
class ConnectionCache {
public:
    ConnectionCache()
    {
        initialiseCurl();
        m_share = curl_share_init();
        if (!m_share)
            return; // every transfer then keeps its own connections
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, lock);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, unlock);
        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~ConnectionCache()
    {
        if (m_share)
            curl_share_cleanup(m_share);
    }
    ConnectionCache(const ConnectionCache&) = delete;
    ConnectionCache& operator=(const ConnectionCache&) = delete;

    CURLSH* handle() const { return m_share; }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user)
    {
        static_cast<ConnectionCache*>(user)->m_locks.at(std::size_t(data)).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user)
    {
        static_cast<ConnectionCache*>(user)->m_locks.at(std::size_t(data)).unlock();
    }

    CURLSH* m_share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_locks;
};

namespace {

// Performs one request without following redirects; `body` null means none.
HTTPResult perform(const QString& url, const QString& method, const QByteArray* body, const HeaderMap& headers,
    const std::function<bool(const HTTPResponse&, QByteArrayView)>& bodySink, std::chrono::milliseconds timeout,
    const HTTPClientOptions& options, const ConnectionCache& connections, const std::stop_token& cancel)
{
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle)
        return curlFailure(CURLE_FAILED_INIT, QStringLiteral("could not start an HTTP request"));
    CURL* h = handle.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray methodBytes = method.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L); // every hop goes through the guard
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(timeout.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(timeout.count()));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    if (connections.handle())
        curl_easy_setopt(h, CURLOPT_SHARE, connections.handle());
    if (!options.useProxies)
        curl_easy_setopt(h, CURLOPT_PROXY, ""); // also overrides the proxy environment variables
    if (method == u"GET" && !body) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == u"POST" || body) {
        // A POST without a body still says "Content-Length: 0".
        static const char nothing[] = "";
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body ? body->size() : 0));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body ? body->constData() : nothing);
        if (method != u"POST")
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, methodBytes.constData());
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, methodBytes.constData());
        if (method == u"HEAD")
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    }

    curl_slist* list = nullptr;
    bool hasContentType = false;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        hasContentType = hasContentType || it.key().compare(u"content-type", Qt::CaseInsensitive) == 0;
        for (const QString& value : it.value()) {
            // "Name;" is how curl sends a header with an empty value ("Name:" would remove it).
            const QByteArray line
                = value.isEmpty() ? (it.key() + u';').toUtf8() : (it.key() + QStringLiteral(": ") + value).toUtf8();
            list = curl_slist_append(list, line.constData());
        }
    }
    list = curl_slist_append(list, "Expect:"); // no 100-continue round trip before the body
    if (!hasContentType)
        list = curl_slist_append(list, "Content-Type:"); // libcurl would claim a form for a POST
    std::unique_ptr<curl_slist, CurlListDeleter> headerList(list);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

    AnswerTarget target { HTTPResponseReader(options.maximumBodySize), &bodySink };
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &target);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &target);
    Exchange exchange { &cancel, body == nullptr && (method == u"GET" || method == u"HEAD") };
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, checkCancellation);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, checkRequestStart);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &exchange);

    CURLcode result = CURLE_OK;
    switch (transfer(h, cancel, options.stallTimeout, result)) {
    case TransferEnd::cancelled:
        return cancelledFailure();
    case TransferEnd::stalled:
        return curlFailure(
            CURLE_OPERATION_TIMEDOUT, QStringLiteral("no data moved for %1 seconds").arg(options.stallTimeout.count()));
    case TransferEnd::finished:
        break;
    }
    if (target.reader.bodyTooLarge())
        return bodyTooLargeFailure(options.maximumBodySize);
    if (target.sinkRefused)
        return curlFailure(CURLE_WRITE_ERROR, QStringLiteral("the answer's body was not taken"));
    if (exchange.resendRefused)
        return curlFailure(CURLE_GOT_NOTHING,
            QStringLiteral("the connection closed before an answer came; the request was not sent again"));
    if (result != CURLE_OK)
        return curlFailure(
            result, errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(result)));
    return target.reader.finish();
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

// Removes the headers that carry credentials; their names may come in any letter case.
void removeCredentials(HeaderMap& headers)
{
    for (auto it = headers.begin(); it != headers.end();) {
        const QString name = it.key().toLower();
        if (name == u"authorization" || name == u"proxy-authorization" || name == u"cookie")
            it = headers.erase(it);
        else
            ++it;
    }
}

} // namespace

HTTPClient::HTTPClient(HTTPClientOptions options)
    : m_options(std::move(options))
    , m_connections(std::make_shared<ConnectionCache>())
{
}

HTTPResult HTTPClient::send(const HTTPRequest& request, std::stop_token cancel) const
{
    if (const auto problem = headerProblem(request.headers))
        return failure(HTTPFailure::Reason::invalidRequest, QString::fromLatin1(HTTPFailure::errorDomain),
            int(HTTPFailure::Reason::invalidRequest), *problem);

    const auto deadline = Clock::now() + m_options.timeout;
    const QUrl origin(request.url);
    QString url = request.url;
    QString method = request.method.isEmpty() ? (request.body ? QStringLiteral("POST") : QStringLiteral("GET"))
                                              : request.method.toUpper();
    const QByteArray* body = request.body ? &*request.body : nullptr;
    HeaderMap headers = request.headers;
    for (int hop = 0;; ++hop) {
        if (cancel.stop_requested())
            return cancelledFailure();
        if (m_options.requestGuard) {
            if (auto refusal = m_options.requestGuard(QUrl(url, QUrl::StrictMode)))
                return HTTPFailure { HTTPFailure::Reason::refused, std::move(*refusal) };
        }
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0)
            return curlFailure(CURLE_OPERATION_TIMEDOUT, QStringLiteral("the request timed out"));

        HTTPResult result
            = perform(url, method, body, headers, request.bodySink, remaining, m_options, *m_connections, cancel);
        const HTTPResponse* response = std::get_if<HTTPResponse>(&result);
        if (!response || !isRedirect(response->status) || !m_options.followRedirects)
            return result;
        // The target as the server wrote it, resolved against this hop's URL. libcurl's own
        // resolution would normalise it (dropping an empty query, for one), so the guard
        // would judge another URL than the one requested next.
        const QString location = response->header(u"location").value_or(QString());
        if (location.isEmpty())
            return result;
        if (hop == maximumRedirects)
            return failure(HTTPFailure::Reason::tooManyRedirects, QStringLiteral("curl"), CURLE_TOO_MANY_REDIRECTS,
                QStringLiteral("too many redirects"));
        // As browsers do: 307 and 308 repeat the request with its body; 303 asks for a GET,
        // and the older 301 and 302 turn only a POST into one.
        const bool becomesGet = (response->status == 303 && method != u"HEAD")
            || ((response->status == 301 || response->status == 302) && method == u"POST");
        if (becomesGet) {
            method = QStringLiteral("GET");
            body = nullptr;
        }
        url = QUrl(url).resolved(QUrl(location)).toString(QUrl::FullyEncoded);
        if (!sameOrigin(origin, QUrl(url)))
            removeCredentials(headers);
    }
}

} // namespace HTTPKit
