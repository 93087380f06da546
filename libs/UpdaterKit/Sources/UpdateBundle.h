#pragma once

#include "UpdateChannel.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace UpdaterKit {

// What the updater reads of the application: its information dictionary, filled by the
// application from its build settings. The keys are the update framework's own.
struct UpdateBundle {
    // The feed address (text); its last path component is replaced by the channel's document.
    static inline const QString feedURLKey = QStringLiteral("UpdateFeedURL");
    // The channel to follow when the user chose none (text, a channel's raw value).
    static inline const QString channelKey = QStringLiteral("UpdateChannel");
    // Whether the feed must carry a valid signature (a Bool).
    static inline const QString requireSignedFeedKey = QStringLiteral("UpdateRequireSignedFeed");
    // The Ed25519 public key of feeds and archives: its 32 raw bytes in standard Base64.
    static inline const QString publicEDKeyKey = QStringLiteral("UpdatePublicEDKey");
    // The build number; missing, "0" or "1" marks an unstamped development build.
    static inline const QString buildVersionKey = QStringLiteral("CFBundleVersion");

    QVariantMap info;

    // This build's settings (BuildInformation.h): the feed, channel, signed-feed flag and key
    // when set, and the build number; empty settings are left out.
    static UpdateBundle main();

    // The value under `key` when it is a Bool; none when missing or of another type.
    std::optional<bool> boolValue(const QString& key) const
    {
        const QVariant value = info.value(key);
        if (value.typeId() != QMetaType::Bool)
            return std::nullopt;
        return value.toBool();
    }

    // The value under `key` when it is text; none when missing or of another type.
    std::optional<QString> stringValue(const QString& key) const
    {
        const QVariant value = info.value(key);
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    }
};

// The feed document of `channel`: the bundle's feed address with its last path component
// replaced by "appcast-<raw value>.xml", as an absolute address. None when the feed address is
// missing, not text, or not an absolute URL.
std::optional<QString> channelFeedURLString(const UpdateBundle& bundle, UpdateChannel channel);

} // namespace UpdaterKit
