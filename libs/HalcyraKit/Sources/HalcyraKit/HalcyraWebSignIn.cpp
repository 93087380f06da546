#include "HalcyraWebSignIn.h"

#include "Base64URL.h"
#include "HalcyraCrypto.h"
#include "HalcyraDeployment.h"
#include "UuidText.h"

#include <QUuid>

namespace HalcyraKit {

namespace {

// A URL split as RFC 3986 appendix B splits it, keeping every part as written.
struct RedirectParts {
    QStringView scheme;
    QStringView host;
    QStringView path;
    std::optional<QStringView> query;
};

std::optional<RedirectParts> split(QStringView text)
{
    // QUrl decides whether the text is a URL at all (characters, percent escapes, port); the
    // parts are then taken from the text itself, because QUrl normalises scheme and host.
    if (!QUrl(text.toString(), QUrl::StrictMode).isValid())
        return std::nullopt;
    RedirectParts parts;
    const qsizetype colon = text.indexOf(u':');
    const qsizetype firstDelimiter = [&] {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'/' || text[i] == u'?' || text[i] == u'#')
                return i;
        }
        return text.size();
    }();
    if (colon <= 0 || colon > firstDelimiter)
        return std::nullopt;
    parts.scheme = text.first(colon);
    QStringView rest = text.sliced(colon + 1);
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0)
        rest = rest.first(hash);
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        parts.query = rest.sliced(question + 1);
        rest = rest.first(question);
    }
    if (!rest.startsWith(u"//"))
        return std::nullopt;
    rest = rest.sliced(2);
    const qsizetype slash = rest.indexOf(u'/');
    QStringView authority = slash >= 0 ? rest.first(slash) : rest;
    parts.path = slash >= 0 ? rest.sliced(slash) : QStringView();
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.sliced(at + 1);
    // A port follows the last colon, unless the host is a bracketed IPv6 address.
    if (const qsizetype portColon = authority.lastIndexOf(u':');
        portColon >= 0 && authority.lastIndexOf(u']') < portColon)
        authority = authority.first(portColon);
    parts.host = authority;
    return parts;
}

QString percentDecoded(QStringView text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// The first query item called `name`: none when there is no such item, a none value for an
// item without "=".
std::optional<std::optional<QString>> firstItem(QStringView query, QStringView name)
{
    for (const QStringView item : query.tokenize(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        const QStringView itemName = equals >= 0 ? item.first(equals) : item;
        if (percentDecoded(itemName) != name)
            continue;
        if (equals < 0)
            return std::optional<QString>();
        return std::optional<QString>(percentDecoded(item.sliced(equals + 1)));
    }
    return std::nullopt;
}

QString queryValue(const QString& value)
{
    // Everything a query may hold stays as it is, so the redirect URI keeps its ":" and "/";
    // the item delimiters "&", "=" and "#", and "+", which some servers read as a space, are
    // encoded so that the service reads back exactly the value.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, "!$'()*,;:@/?"));
}

} // namespace

bool WebAuthenticationCallback::matches(QStringView redirect) const
{
    const auto parts = split(redirect);
    return parts && parts->scheme == scheme && parts->host == host && percentDecoded(parts->path) == path;
}

HalcyraWebSignIn::HalcyraWebSignIn(const QUrl& baseURL, const QString& clientID)
    : m_clientID(clientID)
    , m_callbackPath(QStringLiteral("/app-sign-in/") + clientID)
    , m_verifier(base64URLEncoded(secureRandomBytes(32)))
    , m_state(Platform::uuidText(QUuid::createUuid()))
{
    const WebAuthenticationCallback redirect = callback();
    const QString redirectURI = redirect.scheme + QStringLiteral("://") + redirect.host + redirect.path;

    m_url = baseURL;
    QString path = m_url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    m_url.setPath(path + QStringLiteral("authorize"));
    const QString query = QStringLiteral("client_id=") + queryValue(m_clientID) + QStringLiteral("&redirect_uri=")
        + queryValue(redirectURI) + QStringLiteral("&state=") + queryValue(m_state) + QStringLiteral("&code_challenge=")
        + queryValue(codeChallenge(m_verifier)) + QStringLiteral("&code_challenge_method=S256");
    m_url.setQuery(query, QUrl::StrictMode);
}

WebAuthenticationCallback HalcyraWebSignIn::callback() const
{
    return { QStringLiteral("https"), QString::fromLatin1(HalcyraDeployment::webHost), m_callbackPath };
}

std::optional<QString> HalcyraWebSignIn::code(QStringView redirect) const
{
    if (!callback().matches(redirect))
        return std::nullopt;
    const auto query = split(redirect)->query;
    if (!query)
        return std::nullopt;
    const auto state = firstItem(*query, u"state");
    if (!state || !*state || **state != m_state)
        return std::nullopt;
    const auto code = firstItem(*query, u"code");
    if (!code)
        return std::nullopt;
    return *code;
}

QString HalcyraWebSignIn::codeChallenge(const QString& verifier)
{
    return base64URLEncoded(sha256(verifier.toUtf8()));
}

} // namespace HalcyraKit
