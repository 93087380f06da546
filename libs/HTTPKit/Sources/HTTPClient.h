#pragma once

#include "HTTPFailure.h"
#include "HTTPHeaders.h"
#include "HTTPResponse.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace HTTPKit {

// What a client may reach, how long an exchange may take and how large an answer may be. The
// guard sees every URL before any connection is made, the first one and each redirect target;
// an answer of an error refuses that request with it. `timeout` bounds the whole call; a
// non-zero `stallTimeout` (whole seconds) also ends it once no byte has moved in either
// direction for that long, with or without a body, which is how a server that accepts the
// connection (or a request's body) and then never answers is given up on.
struct HTTPClientOptions {
    std::chrono::milliseconds timeout { 15000 };
    std::chrono::seconds stallTimeout { 0 };
    std::function<std::optional<TransportError>(const QUrl&)> requestGuard;
    bool useProxies = true;
    qsizetype maximumBodySize = defaultMaximumBodySize;
    // False: a redirect is not followed; its own answer (3xx) is the result.
    bool followRedirects = true;
};

// One request. Without a `method` it is a POST of `body` when there is one, else a GET; with
// one ("DELETE", "PUT", a POST without a body) it is sent with that method and `body`, if any.
struct HTTPRequest {
    QString url;
    std::optional<QByteArray> body;
    HeaderMap headers;
    QString method = {};
    // When set, the body of the final answer, if its status is 2xx, goes here piece by piece as it
    // arrives (content encoding not undone), with that answer's status and headers, instead of
    // into the result's body, which stays empty; the size limit does not apply to it. Returning
    // false ends the exchange with a failure of reason `exchangeFailed`. Called on the calling
    // thread, within send().
    std::function<bool(const HTTPResponse& head, QByteArrayView piece)> bodySink = {};
};

class ConnectionCache;

// The one HTTP client of the libraries, on libcurl. A call sends the request, follows
// redirects itself so that the guard sees each hop (at most 16; 307 and 308 repeat the request
// with its body, 303 turns it into a GET, and 301 and 302 turn a POST into a GET), and returns
// the final answer with its gzip encoding undone, or why there is none. The timeout bounds the
// whole call, redirects included. Headers are sent as given after a check (headerProblem) that
// refuses the request before anything is sent; libcurl adds no content type of its own, and
// "authorization", "proxy-authorization" and "cookie" are dropped for good once a redirect
// leaves the origin (scheme, host and port) of the requested URL, so that credentials meant
// for one server never reach another. Ask for gzip with "accept-encoding" to get it. Without
// `useProxies` the proxy environment variables are ignored.
//
// Calls block the calling thread, never throw and may run from several threads at once. A
// call whose `cancel` token is stopped ends at once with a failure of reason `cancelled`,
// unless the whole answer had already arrived. Open connections are kept in a cache shared by
// a client and its copies, so that calls to one server reuse them; nothing else is kept between
// calls (no cookies, cache or credentials). When a reused connection dies before any answer, a
// GET or HEAD is sent again on a new one; any other request is not (the server may have acted
// on it): the call fails with reason `exchangeFailed`, and the caller's own retry policy decides.
class HTTPClient {
public:
    explicit HTTPClient(HTTPClientOptions options);

    const HTTPClientOptions& options() const { return m_options; }

    HTTPResult send(const HTTPRequest& request, std::stop_token cancel = {}) const;

private:
    HTTPClientOptions m_options;
    std::shared_ptr<ConnectionCache> m_connections;
};

} // namespace HTTPKit
