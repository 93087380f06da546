/*
 * Tests the web sign-in attempt that HalcyraWebSignIn models: each attempt makes a fresh verifier
 * and state, builds an authorize URL under the given account base, and later accepts a code only
 * from a redirect that matches its own callback and state. The helpers build attempts against one
 * test base with one client identifier, and check the 43-character unpadded base64url form that
 * the verifier and the challenge share. The redirect host comes from HalcyraDeployment::webHost,
 * so every expected URL is assembled from it rather than written out.
 */
#include "HalcyraDeployment.h"
#include "HalcyraWebSignIn.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace HalcyraKit;

namespace {

// Read once at static initialisation; every expected redirect, callback and host check below is
// built from this value, so the tests follow whatever host the deployment header names.
const QString webHost = QString::fromLatin1(HalcyraDeployment::webHost);
const QString clientID = QStringLiteral("com.vexlo.corvia");

// Each call constructs a separate attempt, which is what lets two calls be compared for distinct
// secrets.
HalcyraWebSignIn attempt()
{
    return HalcyraWebSignIn(QUrl(QStringLiteral("https://account.example.test")), clientID);
}

// 43 URL-safe characters with no '=' is the unpadded length for 32 bytes: 256 bits / 6 bits per
// character = 42.67, rounded up to 43. A SHA-256 digest is also 32 bytes, so the verifier and the
// challenge must both pass.
bool isUnpaddedBase64URL(const QString& text)
{
    // Compiled once per process; the ^ and $ anchors make a longer or padded string fail rather
    // than match a 43-character run inside it.
    static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    return alphabet.match(text).hasMatch();
}

} // namespace

TEST(HalcyraWebSignInTests, ChallengeIsTheS256TransformOfTheVerifier)
{
    // The worked example of the PKCE standard.
    EXPECT_EQ(HalcyraWebSignIn::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
        QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(HalcyraWebSignInTests, EveryAttemptHasItsOwnSecrets)
{
    const auto first = attempt();
    const auto second = attempt();
    EXPECT_NE(first.verifier(), second.verifier());
    EXPECT_NE(first.state(), second.state());
    const QString firstChallenge = QUrlQuery(first.url()).queryItemValue(QStringLiteral("code_challenge"));
    EXPECT_NE(firstChallenge, QUrlQuery(second.url()).queryItemValue(QStringLiteral("code_challenge")));
    // The braced list holds copies of both attempts; the loop only reads them.
    for (const auto& signIn : { first, second }) {
        EXPECT_TRUE(isUnpaddedBase64URL(signIn.verifier())) << signIn.verifier().toStdString();
        const QString challenge = QUrlQuery(signIn.url()).queryItemValue(QStringLiteral("code_challenge"));
        EXPECT_TRUE(isUnpaddedBase64URL(challenge)) << challenge.toStdString();
        // Ties the challenge sent in the URL to the secret the attempt keeps, so a challenge taken
        // from some other verifier fails here.
        EXPECT_EQ(challenge, HalcyraWebSignIn::codeChallenge(signIn.verifier()));
        // Only the length of 36 and the absence of lower-case letters are fixed here; comparing
        // with toUpper() fails as soon as one lower-case letter appears.
        EXPECT_EQ(signIn.state().size(), 36);
        EXPECT_EQ(signIn.state(), signIn.state().toUpper());
    }
}

TEST(HalcyraWebSignInTests, AuthorizeURLCarriesTheItemsInOrder)
{
    // A base with a path shows that "authorize" is appended under /tenant rather than replacing
    // it, while the callback path is derived from the client identifier alone.
    const HalcyraWebSignIn signIn(QUrl(QStringLiteral("https://account.example.test/tenant")), clientID);
    EXPECT_EQ(signIn.url().scheme(), QStringLiteral("https"));
    EXPECT_EQ(signIn.url().host(), QStringLiteral("account.example.test"));
    EXPECT_EQ(signIn.url().path(), QStringLiteral("/tenant/authorize"));
    EXPECT_EQ(signIn.callbackPath(), QStringLiteral("/app-sign-in/com.vexlo.corvia"));

    // The redirect points at the web host, not at the account base host the URL was built from.
    const QString redirectURI = QStringLiteral("https://") + webHost + QStringLiteral("/app-sign-in/com.vexlo.corvia");
    const QList<QPair<QString, QString>> expected {
        { QStringLiteral("client_id"), clientID },
        { QStringLiteral("redirect_uri"), redirectURI },
        { QStringLiteral("state"), signIn.state() },
        { QStringLiteral("code_challenge"), HalcyraWebSignIn::codeChallenge(signIn.verifier()) },
        { QStringLiteral("code_challenge_method"), QStringLiteral("S256") },
    };
    // Comparing whole lists fixes the count and the order: exactly these five items, and no extra
    // item such as the verifier.
    EXPECT_EQ(QUrlQuery(signIn.url()).queryItems(QUrl::FullyDecoded), expected);
    // The redirect URI's ":" and "/" travel unencoded, and the verifier never leaves the device.
    const QString query = signIn.url().query(QUrl::FullyEncoded);
    EXPECT_TRUE(query.contains(QStringLiteral("redirect_uri=") + redirectURI)) << query.toStdString();
    EXPECT_FALSE(signIn.url().toString().contains(signIn.verifier()));
}

TEST(HalcyraWebSignInTests, ClientIdentifierWithQueryDelimitersStaysOneItem)
{
    // The client identifier holds '&', '=' and '+', which would split into extra items, or turn
    // into a space, if inserted raw into the query.
    const HalcyraWebSignIn signIn(QUrl(QStringLiteral("https://account.example.test")), QStringLiteral("a&state=b+c"));
    const QUrlQuery query(signIn.url());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded), QStringLiteral("a&state=b+c"));
    // One state value only: the "state=b" inside the client identifier must not become a second
    // state item.
    EXPECT_EQ(query.allQueryItemValues(QStringLiteral("state")), QStringList { signIn.state() });
}

TEST(HalcyraWebSignInTests, CodeIsTakenOnlyFromThisAttemptsRedirect)
{
    const auto signIn = attempt();
    // Supplies a well-formed state that belongs to a different attempt, which must be refused.
    const auto older = attempt();
    const QString state = signIn.state();
    const QString base = QStringLiteral("https://") + webHost + QStringLiteral("/app-sign-in/com.vexlo.corvia");

    // A nullopt code means the redirect is refused. The "empty code" case expects a present but
    // empty QString, so "code=" is accepted while a bare "code" with no '=' is refused.
    struct Case {
        const char* name;
        QString redirect;
        std::optional<QString> code;
    };
    // Taken together, a code is returned only for a lower-case https scheme, the exact lower-case
    // web host, this client's exact path (percent-decoding allowed, no trailing slash), a first
    // state value equal to this attempt's and a code item with '='. When code repeats, the first
    // value wins.
    const Case cases[] = {
        { "matching", base + QStringLiteral("?state=") + state + QStringLiteral("&code=C"), QStringLiteral("C") },
        { "items in any order", base + QStringLiteral("?code=C&state=") + state, QStringLiteral("C") },
        { "code percent-decoded", base + QStringLiteral("?state=") + state + QStringLiteral("&code=a%2Fb+c"),
            QStringLiteral("a/b+c") },
        { "path percent-encoded",
            QStringLiteral("https://") + webHost + QStringLiteral("/app-sign-in/com%2Evexlo.corvia?state=") + state
                + QStringLiteral("&code=C"),
            QStringLiteral("C") },
        { "empty code", base + QStringLiteral("?state=") + state + QStringLiteral("&code="), QString() },
        { "first code wins", base + QStringLiteral("?state=") + state + QStringLiteral("&code=one&code=two"),
            QStringLiteral("one") },
        { "first state is compared", base + QStringLiteral("?state=") + state + QStringLiteral("&state=x&code=C"),
            QStringLiteral("C") },
        { "first state is another", base + QStringLiteral("?state=x&state=") + state + QStringLiteral("&code=C"),
            std::nullopt },
        { "older attempt", base + QStringLiteral("?state=") + older.state() + QStringLiteral("&code=C"), std::nullopt },
        { "state without value", base + QStringLiteral("?state&code=C"), std::nullopt },
        { "no state", base + QStringLiteral("?code=C"), std::nullopt },
        { "code without value", base + QStringLiteral("?state=") + state + QStringLiteral("&code"), std::nullopt },
        { "no code", base + QStringLiteral("?state=") + state, std::nullopt },
        { "no query", base, std::nullopt },
        { "http",
            QStringLiteral("http://") + webHost + QStringLiteral("/app-sign-in/com.vexlo.corvia?state=") + state
                + QStringLiteral("&code=C"),
            std::nullopt },
        { "scheme in capitals",
            QStringLiteral("HTTPS://") + webHost + QStringLiteral("/app-sign-in/com.vexlo.corvia?state=") + state
                + QStringLiteral("&code=C"),
            std::nullopt },
        { "host in capitals",
            QStringLiteral("https://") + webHost.toUpper() + QStringLiteral("/app-sign-in/com.vexlo.corvia?state=")
                + state + QStringLiteral("&code=C"),
            std::nullopt },
        { "other host",
            QStringLiteral("https://evil.example/app-sign-in/com.vexlo.corvia?state=") + state
                + QStringLiteral("&code=C"),
            std::nullopt },
        { "host as a subdomain",
            QStringLiteral("https://") + webHost + QStringLiteral(".evil.example/app-sign-in/com.vexlo.corvia?state=")
                + state + QStringLiteral("&code=C"),
            std::nullopt },
        { "host only in the user part",
            QStringLiteral("https://") + webHost + QStringLiteral("@evil.example/app-sign-in/com.vexlo.corvia?state=")
                + state + QStringLiteral("&code=C"),
            std::nullopt },
        { "trailing slash", base + QStringLiteral("/?state=") + state + QStringLiteral("&code=C"), std::nullopt },
        { "other client's path",
            QStringLiteral("https://") + webHost + QStringLiteral("/app-sign-in/com.vexlo.other?state=") + state
                + QStringLiteral("&code=C"),
            std::nullopt },
        { "state only in the fragment", base + QStringLiteral("?code=C#state=") + state, std::nullopt },
        { "not a URL",
            QStringLiteral("https://") + webHost + QStringLiteral("/app sign-in?state=") + state
                + QStringLiteral("&code=C"),
            std::nullopt },
        { "relative", QStringLiteral("/app-sign-in/com.vexlo.corvia?state=") + state + QStringLiteral("&code=C"),
            std::nullopt },
    };
    // Each failure reports its case name.
    for (const auto& test : cases)
        EXPECT_EQ(signIn.code(test.redirect), test.code) << test.name;
}

TEST(HalcyraWebSignInTests, CallbackIsTheServiceRedirect)
{
    const auto signIn = attempt();
    // The callback is a scheme, host and path triple that the platform's web-authentication
    // session waits for.
    const WebAuthenticationCallback callback = signIn.callback();
    EXPECT_EQ(callback,
        (WebAuthenticationCallback {
            QStringLiteral("https"), webHost, QStringLiteral("/app-sign-in/com.vexlo.corvia") }));
    // matches() ignores the query and accepts the explicit default port 443, but refuses a shorter
    // path and any other scheme.
    EXPECT_TRUE(
        callback.matches(QStringLiteral("https://") + webHost + QStringLiteral("/app-sign-in/com.vexlo.corvia?x=1")));
    EXPECT_TRUE(
        callback.matches(QStringLiteral("https://") + webHost + QStringLiteral(":443/app-sign-in/com.vexlo.corvia")));
    EXPECT_FALSE(callback.matches(QStringLiteral("https://") + webHost + QStringLiteral("/app-sign-in/")));
    EXPECT_FALSE(
        callback.matches(QStringLiteral("corvia://") + webHost + QStringLiteral("/app-sign-in/com.vexlo.corvia")));
}
