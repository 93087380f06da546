#pragma once

#include "HTTPFailure.h"
#include "HTTPHeaders.h"
#include "HTTPResponse.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace HTTPKit {

// What a client may reach, how long an exchange may take and how large an answer may be. The
// guard sees every URL before any connection is made, the first one and each redirect target;
// an answer of an error refuses that request with it.
struct HTTPClientOptions {
    std::chrono::milliseconds timeout {15000};
    std::function<std::optional<TransportError>(const QUrl&)> requestGuard;
    bool useProxies = true;
    qsizetype maximumBodySize = defaultMaximumBodySize;
};

// One request: a POST of `body` when there is one, else a GET.
struct HTTPRequest {
    QString url;
    std::optional<QByteArray> body;
    HeaderMap headers;
};

// The one HTTP client of the libraries, on libcurl. A call sends the request, follows
// redirects itself so that the guard sees each hop (at most 16; 307 and 308 repeat the POST
// with its body, the other redirects turn it into a GET), and returns the final answer with
// its gzip encoding undone, or why there is none. The timeout bounds the whole call, redirects
// included. Headers are sent as given after a check (headerProblem) that refuses the request
// before anything is sent; ask for gzip with "accept-encoding" to get it. Without
// `useProxies` the proxy environment variables are ignored. Calls block the calling thread,
// never throw and may run from several threads at once; nothing is kept between calls (no
// cookies, cache or credentials).
class HTTPClient {
public:
    explicit HTTPClient(HTTPClientOptions options);

    const HTTPClientOptions& options() const { return m_options; }

    HTTPResult send(const HTTPRequest& request) const;

private:
    HTTPClientOptions m_options;
};

} // namespace HTTPKit
