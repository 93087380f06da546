#include "HTTPClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace HTTPKit {
namespace {

using Clock = std::chrono::steady_clock;

// Browsers and the platform's URL loading follow at most a handful of hops; so do we.
constexpr int maximumRedirects = 16;

HTTPFailure failure(HTTPFailure::Reason reason, const QString& domain, int code, const QString& description)
{
    return {reason, TransportError {domain, code, description}};
}

HTTPFailure curlFailure(CURLcode code, const QString& description)
{
    const auto reason = code == CURLE_OPERATION_TIMEDOUT ? HTTPFailure::Reason::timedOut : HTTPFailure::Reason::exchangeFailed;
    return failure(reason, QStringLiteral("curl"), int(code), description);
}

std::size_t receiveBody(char* data, std::size_t size, std::size_t count, void* user)
{
    // Taking less than offered makes libcurl end the transfer with CURLE_WRITE_ERROR.
    return static_cast<HTTPResponseReader*>(user)->addBody(QByteArrayView(data, qsizetype(size * count))) ? size * count : 0;
}

std::size_t receiveHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    static_cast<HTTPResponseReader*>(user)->addHeaderLine(QByteArrayView(data, qsizetype(size * count)));
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Performs one request without following redirects; `body` null means a GET.
HTTPResult perform(const QString& url, const QByteArray* body, const HeaderMap& headers, std::chrono::milliseconds timeout,
    const HTTPClientOptions& options)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle)
        return curlFailure(CURLE_FAILED_INIT, QStringLiteral("could not start an HTTP request"));
    CURL* h = handle.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L); // every hop goes through the guard
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(timeout.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(timeout.count()));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    if (!options.useProxies)
        curl_easy_setopt(h, CURLOPT_PROXY, ""); // also overrides the proxy environment variables
    if (body) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->constData());
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }

    curl_slist* list = nullptr;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        for (const QString& value : it.value()) {
            // "Name;" is how curl sends a header with an empty value ("Name:" would remove it).
            const QByteArray line = value.isEmpty() ? (it.key() + u';').toUtf8() : (it.key() + QStringLiteral(": ") + value).toUtf8();
            list = curl_slist_append(list, line.constData());
        }
    }
    list = curl_slist_append(list, "Expect:"); // no 100-continue round trip before the body
    std::unique_ptr<curl_slist, CurlListDeleter> headerList(list);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

    HTTPResponseReader reader(options.maximumBodySize);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reader);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &reader);

    const CURLcode result = curl_easy_perform(h);
    if (reader.bodyTooLarge())
        return bodyTooLargeFailure(options.maximumBodySize);
    if (result != CURLE_OK)
        return curlFailure(result, errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(result)));
    return reader.finish();
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

HTTPClient::HTTPClient(HTTPClientOptions options)
    : m_options(std::move(options))
{
}

HTTPResult HTTPClient::send(const HTTPRequest& request) const
{
    if (const auto problem = headerProblem(request.headers))
        return failure(HTTPFailure::Reason::invalidRequest, QString::fromLatin1(HTTPFailure::errorDomain),
            int(HTTPFailure::Reason::invalidRequest), *problem);

    const auto deadline = Clock::now() + m_options.timeout;
    QString url = request.url;
    const QByteArray* body = request.body ? &*request.body : nullptr;
    for (int hop = 0;; ++hop) {
        if (m_options.requestGuard) {
            if (auto refusal = m_options.requestGuard(QUrl(url, QUrl::StrictMode)))
                return HTTPFailure {HTTPFailure::Reason::refused, std::move(*refusal)};
        }
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0)
            return curlFailure(CURLE_OPERATION_TIMEDOUT, QStringLiteral("the request timed out"));

        HTTPResult result = perform(url, body, request.headers, remaining, m_options);
        const HTTPResponse* response = std::get_if<HTTPResponse>(&result);
        if (!response || !isRedirect(response->status))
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
        // 307 and 308 repeat the POST with its body; the older codes turn it into a GET.
        if (response->status != 307 && response->status != 308)
            body = nullptr;
        url = QUrl(url).resolved(QUrl(location)).toString(QUrl::FullyEncoded);
    }
}

} // namespace HTTPKit
