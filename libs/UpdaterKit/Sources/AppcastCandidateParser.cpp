/*
 * Streams a feed document through QXmlStreamReader and rebuilds its items from the start, text and
 * end events of each element. One parser object carries the state between events: whether an item
 * is open, which element is open, the text gathered for it, and the versions, channel and other
 * fields gathered so far. An item start resets that state, an enclosure's attributes fill fields
 * as it opens, each known element stores its trimmed text when it closes, and the item's end keeps
 * it only when it has a non-empty build version. candidates maps the full items down to version
 * and channel.
 */
#include "AppcastCandidateParser.h"

#include <QXmlStreamReader>

namespace UpdaterKit {

namespace {

// The attribute as written, prefix included (namespaces are not processed).
std::optional<QString> attribute(const QXmlStreamAttributes& attributes, QStringView qualifiedName)
{
    for (const QXmlStreamAttribute& attribute : attributes)
        if (attribute.qualifiedName() == qualifiedName)
            return attribute.value().toString();
    return std::nullopt;
}

} // namespace

// Any reader error makes the whole result none, even when items were gathered before the error.
std::optional<QList<UpdateCandidate>> AppcastCandidateParser::candidates(const QByteArray& document)
{
    const std::optional<UpdateFeed> parsed = feed(document);
    if (!parsed)
        return std::nullopt;
    QList<UpdateCandidate> candidates;
    for (const UpdateItem& item : parsed->items)
        candidates.append(UpdateCandidate { item.buildVersion, item.displayVersion, item.channel });
    return candidates;
}

std::optional<UpdateFeed> AppcastCandidateParser::feed(const QByteArray& document)
{
    AppcastCandidateParser parser;
    QXmlStreamReader reader(document);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        // Whitespace between elements arrives as Characters too; it is trimmed away when the
        // element ends.
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            parser.startElement(reader);
            break;
        case QXmlStreamReader::Characters:
            parser.characters(reader.text());
            break;
        case QXmlStreamReader::EndElement:
            parser.endElement(reader.qualifiedName());
            break;
        default:
            break;
        }
    }
    // A truncated or malformed document ends with an error here, and any items already read are
    // dropped.
    if (reader.hasError())
        return std::nullopt;
    return UpdateFeed { std::move(parser.m_items) };
}

void AppcastCandidateParser::startElement(const QXmlStreamReader& reader)
{
    const QStringView name = reader.qualifiedName();
    // A second item start before the first ends resets the state and loses the first item's
    // fields.
    if (name == u"item") {
        m_insideItem = true;
        m_currentBuildVersion.reset();
        m_currentDisplayVersion.reset();
        m_currentChannel.reset();
        m_currentItem = {};
        return;
    }
    // Channel-level elements such as its own title are never tracked, so their text is ignored.
    if (!m_insideItem)
        return;
    m_currentElement = name.toString();
    m_currentText.clear();
    if (name == u"enclosure") {
        // An attribute only fills a version the item's elements have not given yet; an element
        // read later overwrites it, so elements win in either order.
        const QXmlStreamAttributes attributes = reader.attributes();
        if (!m_currentBuildVersion)
            m_currentBuildVersion = attribute(attributes, buildAttribute);
        if (!m_currentDisplayVersion)
            m_currentDisplayVersion = attribute(attributes, displayVersionAttribute);
        if (const std::optional<QString> url = attribute(attributes, u"url"))
            m_currentItem.fileURL = QUrl(url->trimmed());
        // A missing or non-numeric length becomes 0, since toLongLong of an empty or bad text
        // returns 0.
        m_currentItem.contentLength = attribute(attributes, u"length").value_or(QString()).trimmed().toLongLong();
        m_currentItem.archiveSignature = attribute(attributes, signatureAttribute).value_or(QString()).trimmed();
    }
}

void AppcastCandidateParser::characters(QStringView text)
{
    if (m_insideItem && m_currentElement)
        m_currentText += text;
}

void AppcastCandidateParser::endElement(QStringView name)
{
    if (m_insideItem) {
        // Because text is stored even when empty, an empty build element sets the build to "" and
        // drops the item, whichever of element and attribute came first.
        const QString text = m_currentText.trimmed();
        if (name == buildElement) {
            m_currentBuildVersion = text;
        } else if (name == displayVersionElement) {
            m_currentDisplayVersion = text;
        } else if (name == channelElement) {
            m_currentChannel = text;
        } else if (name == u"title") {
            m_currentItem.title = text;
        } else if (name == u"link") {
            m_currentItem.infoURL = QUrl(text);
        } else if (name == u"item") {
            m_insideItem = false;
            if (m_currentBuildVersion && !m_currentBuildVersion->isEmpty()) {
                m_currentItem.buildVersion = *m_currentBuildVersion;
                // With no display version the build stands in, so build "1234" alone gives display
                // "1234".
                m_currentItem.displayVersion = m_currentDisplayVersion.value_or(*m_currentBuildVersion);
                m_currentItem.channel = m_currentChannel;
                m_items.append(std::move(m_currentItem));
            }
            m_currentItem = {};
        }
    }
    // Reset at every end, including an unknown element's, so text after a child element closes is
    // not added to its parent.
    m_currentElement.reset();
}

} // namespace UpdaterKit
