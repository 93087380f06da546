/*
 * Maps app ids to PNG resource paths and keeps each decoded image in the store's hash. Ids are
 * checked character by character before any path is built. The shared store is a function-local
 * static, made on first use.
 */
#include "HalcyraAppIcons.h"

#include <QImageReader>

namespace HalcyraUI {

namespace {

bool isSafeID(const QString& appID)
{
    // Single dots stay allowed: "a.b" passes while "a..b" does not. Slashes and any other
    // character fail the test below.
    if (appID.isEmpty() || appID.contains(QLatin1String("..")))
        return false;
    for (const QChar character : appID) {
        const char16_t code = character.unicode();
        const bool allowed = (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z')
            || (code >= u'0' && code <= u'9') || code == u'.' || code == u'_' || code == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

HalcyraAppIconStore::HalcyraAppIconStore(Loader loader)
    : m_loader(std::move(loader))
{
}

std::optional<QString> HalcyraAppIconStore::resourcePath(const QString& appID)
{
    if (!isSafeID(appID))
        return std::nullopt;
    // For the id "notes" this gives ":/halcyra/products/notes.png".
    return productIconFolder + QLatin1Char('/') + appID + QStringLiteral(".png");
}

HalcyraAppIconStore::Loader HalcyraAppIconStore::defaultLoader()
{
    return [](const QString& path) {
        QImageReader reader(path, "png");
        return reader.read();
    };
}

std::optional<QImage> HalcyraAppIconStore::image(const QString& appID)
{
    if (const auto found = m_loaded.constFind(appID); found != m_loaded.constEnd())
        return *found;
    const std::optional<QString> path = resourcePath(appID);
    if (!path)
        return std::nullopt;
    const QImage loaded = m_loader(*path);
    if (loaded.isNull())
        return std::nullopt;
    m_loaded.insert(appID, loaded);
    return loaded;
}

namespace HalcyraAppIcons {

std::optional<QImage> image(const QString& appID)
{
    static HalcyraAppIconStore store;
    return store.image(appID);
}

} // namespace HalcyraAppIcons

} // namespace HalcyraUI
