#include "FeedbackPreparation.h"

#include <QFile>
#include <QMimeDatabase>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace SkerrowUI::FeedbackMedia {

namespace {

struct OwnType {
    const char* mimeType;
    const char* extension;
};

// The types we send as they are, with the extension their prepared file gets. The shared MIME
// database names HEIC "image/heif" (with "image/heic" as an alias), so the row matches both.
constexpr OwnType ownTypes[] = {
    { "image/png", "png" },
    { "image/jpeg", "jpeg" },
    { "image/heif", "heic" },
    { "video/quicktime", "mov" },
    { "video/mp4", "mp4" },
};

bool inherits(const QMimeType& type, const QString& family)
{
    if (type.name().startsWith(family))
        return true;
    for (const QString& ancestor : type.allAncestors())
        if (ancestor.startsWith(family))
            return true;
    return false;
}

bool isRegularFile(const QString& path)
{
    // stat never opens the file, so a pipe or a device can't hold us up here.
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Copies what is left of `in` into `out` with ordinary reads and writes.
bool streamCopy(int in, int out)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(out, buffer + written, size_t(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            written += put;
        }
    }
}

// Copies `in` into `out` from their starts: the kernel's copy first (it may share blocks
// without the data passing through us); when the file system refuses it, at the first call or
// part-way (older NFS, some FUSE mounts, another file system), both files go back to their
// starts and the ordinary loop copies everything. A real fault of either file fails the loop too.
bool copyContents(int in, int out, KernelCopy kernelCopy)
{
    for (;;) {
        const ssize_t copied = kernelCopy(in, out, std::size_t(1) << 30);
        if (copied == 0)
            return true;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        break;
    }
    if (::lseek(in, 0, SEEK_SET) != 0 || ::ftruncate(out, 0) != 0 || ::lseek(out, 0, SEEK_SET) != 0)
        return false;
    return streamCopy(in, out);
}

} // namespace

std::optional<Kind> kind(const QMimeType& type)
{
    if (!type.isValid())
        return std::nullopt;
    if (inherits(type, QStringLiteral("image/")))
        return Kind::image;
    if (inherits(type, QStringLiteral("video/")))
        return Kind::video;
    return std::nullopt;
}

std::optional<Kind> kind(const QString& path)
{
    const QMimeDatabase database;
    // Content decides where the file can be read; a file that can't be opened (or isn't a
    // regular file) is judged by its name alone, so nothing here waits on a pipe.
    if (isRegularFile(path)) {
        const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchDefault);
        if (!type.isDefault())
            return kind(type);
    }
    return kind(database.mimeTypeForFile(path, QMimeDatabase::MatchExtension));
}

std::optional<QString> imageContentType(const QMimeType& type)
{
    // HEIC is "image/heif" to the MIME database and "image/heic" to the report.
    static const std::pair<const char*, const char*> sentAsIs[] = {
        { "image/png", "image/png" },
        { "image/jpeg", "image/jpeg" },
        { "image/heif", "image/heic" },
    };
    for (const auto& [mimeType, contentType] : sentAsIs)
        if (type.inherits(QLatin1String(mimeType)))
            return QString::fromLatin1(contentType);
    return std::nullopt;
}

QString preferredExtension(const QMimeType& type)
{
    for (const OwnType& own : ownTypes)
        if (type.inherits(QLatin1String(own.mimeType)))
            return QString::fromLatin1(own.extension);
    const QString suffix = type.preferredSuffix();
    return suffix.isEmpty() ? QStringLiteral("img") : suffix;
}

ssize_t copyFileRange(int in, int out, std::size_t length)
{
    return ::copy_file_range(in, nullptr, out, nullptr, length, 0);
}

std::optional<std::int64_t> fileSize(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return std::int64_t(info.st_size);
}

bool place(const QString& from, const QString& to, KernelCopy kernelCopy)
{
    try {
        FeedbackFiles::prepareParent(to);
    } catch (const FeedbackFilesError&) {
        return false;
    }
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return false;
    struct stat info { };
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return false;
    }
    const QByteArray target = QFile::encodeName(to);
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    const bool copied = copyContents(in, out, kernelCopy);
    const bool closed = ::close(out) == 0;
    ::close(in);
    if (copied && closed)
        return true;
    ::unlink(target.constData());
    return false;
}

bool isXmpLocationKey(const QString& key)
{
    static const QStringList fields {
        QStringLiteral("Xmp.photoshop.City"),
        QStringLiteral("Xmp.photoshop.State"),
        QStringLiteral("Xmp.photoshop.Country"),
        QStringLiteral("Xmp.iptc.Location"),
        QStringLiteral("Xmp.iptc.CountryCode"),
    };
    static const QStringList prefixes {
        QStringLiteral("Xmp.exif.GPS"),
        QStringLiteral("Xmp.exifEX.GPS"),
        QStringLiteral("Xmp.iptcExt.LocationCreated"),
        QStringLiteral("Xmp.iptcExt.LocationShown"),
    };
    return fields.contains(key)
        || std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& prefix) { return key.startsWith(prefix); });
}

bool hasLocation(const QStringList& imageMetadataKeys)
{
    static const QStringList iptcLocation {
        QStringLiteral("Iptc.Application2.City"),
        QStringLiteral("Iptc.Application2.SubLocation"),
        QStringLiteral("Iptc.Application2.ProvinceState"),
        QStringLiteral("Iptc.Application2.CountryName"),
        QStringLiteral("Iptc.Application2.CountryCode"),
    };
    for (const QString& key : imageMetadataKeys) {
        if (key.startsWith(QLatin1String("Exif.GPSInfo.")) || iptcLocation.contains(key) || isXmpLocationKey(key))
            return true;
    }
    return false;
}

QImage centerCrop(const QImage& image, qreal aspect)
{
    const int w = image.width();
    const int h = image.height();
    if (!(aspect > 0) || w == 0 || h == 0)
        return image;
    QRect crop;
    if (aspect < qreal(w) / qreal(h)) {
        const int width = int(std::round(aspect * h));
        crop = QRect(int(std::floor((w - width) * 0.5)), 0, width, h);
    } else {
        const int height = int(std::round(w / aspect));
        crop = QRect(0, int(std::floor((h - height) * 0.5)), w, height);
    }
    if (crop.width() < 1 || crop.height() < 1 || crop.size() == image.size())
        return image;
    const QImage cropped = image.copy(crop);
    return cropped.isNull() ? image : cropped;
}

} // namespace SkerrowUI::FeedbackMedia
