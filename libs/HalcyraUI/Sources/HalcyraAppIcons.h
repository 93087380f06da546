#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace HalcyraUI {

// Product images of the maker's apps, by app id. They are compiled into the module as Qt
// resources under productIconFolder, so an id from the service only ever names a resource and
// never reaches the file system; an id that could leave the folder gets no image.
class HalcyraAppIconStore {
public:
    // Decodes the image at a resource path; a null image when it does not load.
    using Loader = std::function<QImage(const QString& path)>;

    explicit HalcyraAppIconStore(Loader loader = defaultLoader());

    // The image of `appID`: decoded once and kept for good; none for an id without an image, an
    // id outside [A-Za-z0-9._-] or one holding "..". A failed load is not remembered, so the
    // next call tries again.
    std::optional<QImage> image(const QString& appID);

    // The resource path of `appID`'s image; none for an id that may not name one.
    static std::optional<QString> resourcePath(const QString& appID);
    static Loader defaultLoader();

private:
    Loader m_loader;
    QHash<QString, QImage> m_loaded;
};

inline const QString productIconFolder = QStringLiteral(":/halcyra/products");

// The store the interface shares for the life of the process. Views use it from the GUI
// thread only, so it needs no lock.
namespace HalcyraAppIcons {

std::optional<QImage> image(const QString& appID);

} // namespace HalcyraAppIcons

} // namespace HalcyraUI
