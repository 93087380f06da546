#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace UpdaterKit {

// One release offered by a feed (one RSS item; docs/updates.md gives the format).
struct UpdateItem {
    QString title;
    // The build version, which decides what is newer.
    QString buildVersion;
    // The version shown to the user; the build version when the feed gives none.
    QString displayVersion;
    // The channel the item belongs to; an item without one is offered on every channel.
    std::optional<QString> channel;
    // The archive to download, its size in bytes and the Base64 Ed25519 signature of its bytes.
    // An item without an archive only informs: it links to a page and is never installed.
    std::optional<QUrl> fileURL;
    qint64 contentLength = 0;
    QString archiveSignature;
    // The item's page, shown for an information-only item.
    std::optional<QUrl> infoURL;

    bool isInformationOnly() const { return !fileURL.has_value(); }

    bool operator==(const UpdateItem&) const = default;
};

// A loaded feed document: its items in document order.
struct UpdateFeed {
    QList<UpdateItem> items;

    bool operator==(const UpdateFeed&) const = default;
};

} // namespace UpdaterKit
