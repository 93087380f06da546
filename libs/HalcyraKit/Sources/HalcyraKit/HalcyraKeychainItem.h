#pragma once

#include "Keychain.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace HalcyraKit {

// One secret item that all of the maker's apps share, addressed by service, account, access
// group and whether it is meant for the user's other devices. The value holds no payload and
// no state: every operation is one keychain call (save: up to three) on the caller's thread,
// so a reader always sees what another app wrote last.
//
// Two rules let several processes write the same item: save never fails merely because
// another process created the item first, and an item can carry a fingerprint (the SHA-256
// digest of the value its writer stored) so that a writer can delete it only while it still
// holds that writer's value.
struct HalcyraKeychainItem {
    QString service;
    QString account;
    QString accessGroup;
    bool synchronizable = false;
    std::shared_ptr<Keychain> keychain = Keychain::system();

    bool operator==(const HalcyraKeychainItem&) const = default;

    // The item's data; nothing when it is absent or cannot be read for any reason (a locked
    // keyring, no keyring service), which callers cannot tell apart.
    std::optional<QByteArray> load() const;
    // The item's data read as the JSON form of T; nothing when there is no data or it does not
    // decode. An item that does not decode is left as it is, for whoever wrote it.
    template <typename T> std::optional<T> loadDecoded() const
    {
        const auto bytes = load();
        if (!bytes)
            return std::nullopt;
        try {
            return nlohmann::json::parse(bytes->constBegin(), bytes->constEnd()).get<T>();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    // Replaces the item's data, creating the item when it is absent: update first, and when
    // there is nothing to update, add. An add that finds the item created by another process
    // in between is followed by one more update, whose status is the result. The accessibility
    // class applies only to an item this call creates; without a fingerprint an existing
    // item's fingerprint stays as it was.
    KeychainStatus save(const QByteArray& data, const std::optional<QByteArray>& fingerprint,
        KeychainAccessibility accessibility) const;
    // Creates the item; duplicateItem, with nothing changed, when it exists.
    KeychainStatus add(const QByteArray& data, const std::optional<QByteArray>& fingerprint,
        KeychainAccessibility accessibility) const;
    // Deletes the item only while its fingerprint is `fingerprint`. An item written since by
    // someone else, or without a fingerprint, stays; nothing is reported either way.
    void removeIfFingerprint(const QByteArray& fingerprint) const;
    // Deletes the item whatever it holds.
    KeychainStatus remove() const;
    // Whether the item is there and readable; an unreadable item counts as absent.
    bool exists() const;

    // The SHA-256 digest of `text`'s UTF-8 bytes, or of `bytes`, as 32 raw bytes.
    static QByteArray fingerprint(const QString& text);
    static QByteArray fingerprint(const QByteArray& bytes);

private:
    KeychainItemKey key() const { return { service, account, accessGroup, synchronizable }; }
};

} // namespace HalcyraKit
