#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace HalcyraKit {

// The https redirect that ends a web sign-in in the system browser: the browser is done once it
// is sent to this host and path. The application's redirect handler asks `matches` to tell a
// sign-in redirect from other links it receives.
struct WebAuthenticationCallback {
    // Always "https": the redirect is a link on the service's web host, never a custom scheme
    // that any other program could register for.
    QString scheme;
    QString host;
    QString path;

    bool operator==(const WebAuthenticationCallback&) const = default;

    // Whether `redirect`, the full URL text exactly as the browser handed it over, goes to this
    // callback: it parses as a URL, its scheme and host are exactly these as written (letter
    // case included; a parsed QUrl would already have lower-cased them), and its percent-decoded
    // path is exactly `path`. The query is not looked at.
    bool matches(QStringView redirect) const;
};

// One web sign-in attempt: an authorization-code request on the service's own sign-in page,
// protected with a PKCE code verifier (method S256). Each attempt has its own verifier and
// state; the verifier stays on this device until the code exchange, the page sees only its
// challenge. The account core keeps the latest attempt only, so only its redirect can match.
class HalcyraWebSignIn {
public:
    // Prepares a new attempt on the service at `baseURL` (the configured absolute https root)
    // for `clientID`. Every attempt draws a new verifier and a new state.
    HalcyraWebSignIn(const QUrl& baseURL, const QString& clientID);

    // The sign-in page: "authorize" under `baseURL` with the query items client_id,
    // redirect_uri, state, code_challenge and code_challenge_method, in that order.
    const QUrl& url() const { return m_url; }
    // "/app-sign-in/" followed by the client identifier.
    const QString& callbackPath() const { return m_callbackPath; }
    const QString& clientID() const { return m_clientID; }
    // 43 characters of unpadded base64url made from 32 random bytes.
    const QString& verifier() const { return m_verifier; }
    // A random UUID in its upper-case text form.
    const QString& state() const { return m_state; }

    // The redirect that ends this attempt: https on the service's web host, at callbackPath().
    WebAuthenticationCallback callback() const;

    // The authorization code carried by `redirect`, the full URL text exactly as the browser
    // returned it, when the redirect belongs to this attempt: it matches callback(), the first
    // "state" item has this attempt's state, and a "code" item exists. The first "code" item's
    // decoded value is the result; an item "code" without "=" gives none, "code=" the empty text.
    std::optional<QString> code(QStringView redirect) const;

    // The PKCE S256 challenge of `verifier`: SHA-256 of its UTF-8 bytes, as unpadded base64url.
    static QString codeChallenge(const QString& verifier);

private:
    QString m_clientID;
    QString m_callbackPath;
    QString m_verifier;
    QString m_state;
    QUrl m_url;
};

} // namespace HalcyraKit
