#include "ConnectClient.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <curl/curl.h>
#include <zlib.h>

#include <memory>
#include <mutex>

namespace SkerrowKit {
namespace {

using Clock = std::chrono::steady_clock;

// Browsers and the platform's URL loading follow at most a handful of hops; so do we.
constexpr int maximumRedirects = 16;

// One HTTP request and what came back for it.
struct Exchange {
    CURLcode result = CURLE_OK;
    QString errorText;
    long status = 0;
    QList<std::pair<QString, QString>> headers; // names lower-cased, in arrival order
    QByteArray body;
    QString redirectUrl;
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user)
{
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
    return size * count;
}

std::size_t appendHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        exchange->headers.clear(); // a new response begins (after an interim 1xx one)
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        exchange->headers.append({QString::fromLatin1(line.left(colon).trimmed()).toLower(),
            QString::fromUtf8(line.mid(colon + 1).trimmed())});
    }
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Performs one request without following redirects; `body` null means a GET.
Exchange perform(const QString& url, const QByteArray* body, const HeaderMap& headers,
    std::chrono::milliseconds timeout, bool useProxies)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    Exchange exchange;
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) {
        exchange.result = CURLE_FAILED_INIT;
        exchange.errorText = QStringLiteral("could not start an HTTP request");
        return exchange;
    }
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
    if (!useProxies)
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

    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange.body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);

    exchange.result = curl_easy_perform(h);
    if (exchange.result != CURLE_OK) {
        exchange.errorText = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(exchange.result));
        return exchange;
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &exchange.status);
    char* redirect = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
        exchange.redirectUrl = QString::fromUtf8(redirect);
    return exchange;
}

// Inflates a gzip body; none when it is not valid gzip or ends early.
std::optional<QByteArray> gunzip(const QByteArray& compressed)
{
    z_stream stream {};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    QByteArray output;
    char chunk[64 * 1024];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        output.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break; // the input ended before the stream did
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return output;
}

ConnectResponse<QByteArray> failed(ConnectCode code, std::optional<QString> message,
    std::optional<TransportError> transportError = std::nullopt, HeaderMap headers = {}, HeaderMap trailers = {})
{
    HeaderMap metadata = headers;
    for (auto it = trailers.cbegin(); it != trailers.cend(); ++it)
        metadata[it.key()] += it.value();
    return {code, std::move(headers), std::move(trailers),
        ConnectError {code, std::move(message), std::move(transportError), std::move(metadata)}};
}

// Reads a response of the unary form: trailers arrive as "trailer-" headers, an error as a
// JSON body {"code", "message"} or, without one, as an HTTP status.
ConnectResponse<QByteArray> interpret(const Exchange& exchange)
{
    HeaderMap headers;
    HeaderMap trailers;
    for (const auto& [name, value] : exchange.headers) {
        if (name.startsWith(u"trailer-"))
            trailers[name.mid(8)].append(value);
        else
            headers[name].append(value);
    }

    const QString encoding = headers.value(QStringLiteral("content-encoding")).value(0).toLower();
    std::optional<QByteArray> body = exchange.body;
    if (encoding == u"gzip")
        body = gunzip(exchange.body);
    else if (!encoding.isEmpty() && encoding != u"identity")
        body.reset();

    if (exchange.status == 200) {
        if (!body)
            return failed(ConnectCode::internal, QStringLiteral("unreadable response body (content encoding \"%1\")").arg(encoding),
                std::nullopt, headers, trailers);
        return {ConnectCode::ok, headers, trailers, *body};
    }

    ConnectCode code = connectCodeForHttpStatus(int(exchange.status));
    std::optional<QString> message;
    if (body) {
        const QJsonObject error = QJsonDocument::fromJson(*body).object();
        const auto named = connectCodeFromName(error.value(u"code").toString());
        if (named && *named != ConnectCode::ok)
            code = *named;
        if (error.value(u"message").isString())
            message = error.value(u"message").toString();
    }
    return failed(code, message, std::nullopt, headers, trailers);
}

bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

ConnectClient::ConnectClient(const QUrl& baseUrl, ConnectClientOptions options)
    : m_options(std::move(options))
{
    QString base = baseUrl.toString(QUrl::FullyEncoded);
    while (base.startsWith(u'/'))
        base.remove(0, 1);
    while (base.endsWith(u'/'))
        base.chop(1);
    m_base = base;
}

ConnectResponse<QByteArray> ConnectClient::unary(const QString& path, const QByteArray& body, const HeaderMap& headers) const
{
    const auto deadline = Clock::now() + m_options.timeout;
    HeaderMap requestHeaders = headers;
    requestHeaders[QStringLiteral("content-type")] = {QStringLiteral("application/proto")};
    requestHeaders[QStringLiteral("connect-protocol-version")] = {QStringLiteral("1")};
    requestHeaders[QStringLiteral("connect-timeout-ms")] = {QString::number(m_options.timeout.count())};
    requestHeaders[QStringLiteral("accept-encoding")] = {QStringLiteral("gzip")};

    QString url = m_base + u'/' + (path.startsWith(u'/') ? path.mid(1) : path);
    const QByteArray* sendBody = &body;
    for (int hop = 0;; ++hop) {
        if (m_options.requestGuard) {
            if (auto refusal = m_options.requestGuard(QUrl(url, QUrl::StrictMode)))
                return failed(ConnectCode::unavailable, refusal->description, *refusal);
        }
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0)
            return failed(ConnectCode::deadlineExceeded, QStringLiteral("the request timed out"),
                TransportError {QStringLiteral("curl"), CURLE_OPERATION_TIMEDOUT, QStringLiteral("the request timed out")});

        const Exchange exchange = perform(url, sendBody, requestHeaders, remaining, m_options.useProxies);
        if (exchange.result != CURLE_OK) {
            const ConnectCode code = exchange.result == CURLE_OPERATION_TIMEDOUT ? ConnectCode::deadlineExceeded
                                                                                 : ConnectCode::unavailable;
            return failed(code, exchange.errorText, TransportError {QStringLiteral("curl"), int(exchange.result), exchange.errorText});
        }
        if (!isRedirect(exchange.status) || exchange.redirectUrl.isEmpty())
            return interpret(exchange);
        if (hop == maximumRedirects)
            return failed(ConnectCode::unavailable, QStringLiteral("too many redirects"),
                TransportError {QStringLiteral("curl"), CURLE_TOO_MANY_REDIRECTS, QStringLiteral("too many redirects")});
        // 307 and 308 repeat the POST with its body; the older codes turn it into a GET.
        url = exchange.redirectUrl;
        if (exchange.status != 307 && exchange.status != 308)
            sendBody = nullptr;
    }
}

ConnectResponse<QByteArray> ConnectClient::decodeFailure(ConnectResponse<QByteArray> raw, const std::string& typeName)
{
    return failed(ConnectCode::internal, QStringLiteral("Unable to decode %1: the response body is malformed").arg(QString::fromStdString(typeName)),
        std::nullopt, std::move(raw.headers), std::move(raw.trailers));
}

} // namespace SkerrowKit
