#pragma once

#include <QString>

namespace HTTPKit {

// A failure of the HTTP exchange itself (no connection, time-out, a refused request), as
// opposed to an error status that a server sent. `domain` says who raised it: "curl" with
// libcurl's code, a request guard with its own domain and code, or HTTPKit with the number of
// the HTTPFailure::Reason.
struct TransportError {
    QString domain;
    int code = 0;
    QString description;

    bool operator==(const TransportError&) const = default;
};

// Why an exchange produced no answer, with the error that describes it.
struct HTTPFailure {
    enum class Reason {
        // A header name or value that cannot be sent as given; nothing was sent.
        invalidRequest = 1,
        // The request guard refused a URL; no connection was opened for it.
        refused,
        timedOut,
        tooManyRedirects,
        // The answer's body, as it came or once decoded, passed the client's size limit.
        tooLarge,
        // Anything else libcurl reports: no connection, a broken answer, a TLS failure.
        exchangeFailed,
        // The caller's stop token ended the exchange before its answer was complete.
        cancelled,
    };

    static constexpr const char* errorDomain = "HTTPKit";

    Reason reason = Reason::exchangeFailed;
    TransportError error;

    bool operator==(const HTTPFailure&) const = default;
};

} // namespace HTTPKit
