#pragma once

#include "UpdateItem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class QXmlStreamReader;

namespace UpdaterKit {

// A build a feed offers, as far as the newer-build probe looks at it.
struct UpdateCandidate {
    QString buildVersion;
    QString displayVersion;
    // The item's channel tag; none when the item has none.
    std::optional<QString> channel;

    bool operator==(const UpdateCandidate&) const = default;
};

// Reads feed documents: per RSS "item", the build version, display version and channel
// elements, falling back to the enclosure's build and display attributes for a version the
// item's elements do not give; for the updater also the title, link and the enclosure's
// address, length and archive signature.
//
// Namespaces are not processed, so names are compared as written, prefix included: an item
// must use the prefix "corvia" for our elements (docs/updates.md), and a document that never
// declares the prefix reads the same. Text inside CDATA sections counts as element text.
class AppcastCandidateParser {
public:
    // The items with a non-empty build version, in document order; none when the document is
    // not well-formed XML.
    static std::optional<QList<UpdateCandidate>> candidates(const QByteArray& document);
    // The same items in full; none when the document is not well-formed XML.
    static std::optional<UpdateFeed> feed(const QByteArray& document);

    static constexpr QStringView buildElement = u"corvia:build";
    static constexpr QStringView displayVersionElement = u"corvia:displayVersion";
    static constexpr QStringView channelElement = u"corvia:channel";
    static constexpr QStringView buildAttribute = u"corvia:build";
    static constexpr QStringView displayVersionAttribute = u"corvia:displayVersion";
    static constexpr QStringView signatureAttribute = u"corvia:ed25519Signature";

private:
    void startElement(const QXmlStreamReader& reader);
    void characters(QStringView text);
    void endElement(QStringView name);

    QList<UpdateItem> m_items;
    UpdateItem m_currentItem;
    bool m_insideItem = false;
    std::optional<QString> m_currentElement;
    std::optional<QString> m_currentBuildVersion;
    std::optional<QString> m_currentDisplayVersion;
    std::optional<QString> m_currentChannel;
    QString m_currentText;
};

} // namespace UpdaterKit
