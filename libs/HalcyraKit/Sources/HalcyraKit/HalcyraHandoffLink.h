#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The rules that tell this app's own handoff link from any other URL and read its code. They work
// on the URL's text exactly as it arrived: a parsed QUrl has already lower-cased, re-encoded and
// repaired parts of it (a stray "%" becomes "%25", "%63" becomes "c"), and the code rule must see
// what the sender wrote.
namespace HalcyraKit::HalcyraHandoffLink {

// A URL split the way RFC 3986 appendix B splits it, every part as written. `host` is the part of
// the authority between any user information and any port, as written; none without an
// authority. `query` and `fragment` are none when their delimiter is missing.
struct LinkParts {
    QString scheme;
    std::optional<QString> host;
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;

    bool operator==(const LinkParts&) const = default;
};

// None when the text cannot be a URL at all: no scheme, a scheme of other characters than
// letters, digits, "+", "-" and ".", a blank or control character anywhere, or an authority with
// an unmatched square bracket.
std::optional<LinkParts> split(QStringView text);

// Percent-decodes `text` strictly: none when a "%" is not followed by two hexadecimal digits or
// the decoded bytes are not UTF-8. "+" is left as it is.
std::optional<QString> percentDecoded(QStringView text);

// Whether `text` is the open link of client `clientID` on `webHost`: scheme "https" and host
// `webHost` in any letter case, a non-empty client identifier, and the decoded path exactly
// "/open/" + `clientID`, with or without one trailing "/". Query and fragment play no part.
bool isOwnLink(QStringView text, QStringView webHost, QStringView clientID);

// The handoff code of `text`: the first fragment item "code" whose value decodes, else the
// first query item "code". Empty counts as none.
std::optional<QString> handoffCode(QStringView text);

} // namespace HalcyraKit::HalcyraHandoffLink
