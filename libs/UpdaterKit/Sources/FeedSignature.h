#pragma once

#include "Ed25519SigningKey.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

namespace UpdaterKit {

// The signed-feed format (docs/updates.md). A signed feed is the feed's bytes followed by one
// XML comment:
//
//     <!-- corvia-update-sign:
//     ed25519-sig: <standard Base64 of the 64-byte Ed25519 signature>
//     -->
//
// The signature covers every byte before the comment's marker (its first line, line feed
// included). Since only the last marker counts, a feed signed again keeps the older comment
// inside the signed part.
class FeedSignature {
public:
    // The 25 bytes that open the signature comment.
    static constexpr std::string_view marker = "<!-- corvia-update-sign:\n";
    // The 12 characters that open the signature line.
    static constexpr std::string_view field = "ed25519-sig:";

    // The signature comment for `signature`, ready to append.
    static QByteArray comment(const QByteArray& signature);
    // `feed` with a comment that signs all of it appended.
    static QByteArray sign(const QByteArray& feed, const Ed25519SigningKey& key);

    // The signed part of `feed` when its last signature comment holds a valid signature under
    // the key in `publicKeyBase64` (32 raw bytes, standard Base64), else none. The comment's
    // text must be UTF-8 with lines ending in a line feed alone; the signature value is trimmed
    // of spaces and tabs, so a carriage return left by CRLF line ends spoils it. Base64 is read
    // strictly: padding required, no other characters.
    static std::optional<QByteArray> verifiedContent(const QByteArray& feed, const QString& publicKeyBase64);
};

// Feeds signed by earlier releases must keep verifying: the marker and field never change.
static_assert(FeedSignature::marker.size() == 25);
static_assert(FeedSignature::field.size() == 12);

} // namespace UpdaterKit
