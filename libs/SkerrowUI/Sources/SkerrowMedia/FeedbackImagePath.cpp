/*
 * Turns a picture picked for a feedback report into an image attachment, with a thumbnail and its
 * upright pixel size. Picture::open probes the file with Qt's readers and falls back to libheif,
 * and Picture::decode then yields scaled pixels, turned upright or left as stored. prepareImage
 * reads the metadata with exiv2, or from libheif's blocks for HEIF, and checks it for location
 * keys. Without such keys it places the original file; with them, or with unreadable metadata, it
 * writes the picture again without location. If either fails it falls back to a metadata-free PNG,
 * removing each output that didn't become an attachment.
 */
#include "FeedbackImagePath.h"

#include "SkerrowFeedback.h"

#include <QColorSpace>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QUrl>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

namespace SkerrowUI::FeedbackMedia {

namespace {

using SkerrowKit::SkerrowFeedback;

// Shrinks, never enlarges, so the longest side is at most maxPixels, keeping the aspect ratio;
// maxPixels of zero or less means no limit. 4000x3000 at 1000 gives scale 0.25 and 1000x750;
// 1x5000 at 100 rounds the width to 0, which is raised to 1, giving 1x100.
QSize fitted(QSize size, int maxPixels)
{
    const int longest = std::max(size.width(), size.height());
    if (maxPixels <= 0 || longest <= maxPixels)
        return size;
    const double scale = double(maxPixels) / double(longest);
    return QSize(
        std::max(1, int(std::lround(size.width() * scale))), std::max(1, int(std::lround(size.height() * scale))));
}

// A copy of the pixels and their colour space alone: no text entries (a PNG's text chunks may
// hold an XMP packet or raw EXIF, which Qt's writers would write back).
QImage pixelsOnly(const QImage& image)
{
    // Same size and format as the source, so every row has the same bytesPerLine and can be copied
    // whole; a null source gives a null result.
    QImage bare(image.size(), image.format());
    if (bare.isNull())
        return bare;
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), image.bytesPerLine(), bare.scanLine(y));
    // Indexed formats need the colour table to mean anything, so it is carried over with the
    // colour space.
    bare.setColorTable(image.colorTable());
    bare.setColorSpace(image.colorSpace());
    return bare;
}

// Qt refuses to decode a picture above a process-wide limit, by default 128 MB: less than a
// 50-megapixel scan takes. Raise it (never lower what the application set) to what a
// 100-megapixel picture needs.
void allowLargePictures()
{
    // A current limit of 0 means Qt applies no limit, so it is left alone, as is any limit already
    // at 512 or above.
    constexpr int megabytes = 512;
    static std::once_flag once;
    std::call_once(once, [] {
        const int current = QImageReader::allocationLimit();
        if (current != 0 && current < megabytes)
            QImageReader::setAllocationLimit(megabytes);
    });
}

// --- libheif ------------------------------------------------------------------------------

struct HeifContextFree {
    // Deleters that let unique_ptr hand each libheif object back through its matching free or
    // release call.
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifHandleFree {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct HeifImageFree {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct HeifOptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct HeifEncoderFree {
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
using HeifContext = std::unique_ptr<heif_context, HeifContextFree>;
using HeifHandle = std::unique_ptr<heif_image_handle, HeifHandleFree>;
using HeifImage = std::unique_ptr<heif_image, HeifImageFree>;

// primary is declared after context, so it is released first, while the context it belongs to
// still exists.
struct HeifFile {
    HeifContext context;
    HeifHandle primary;
};

// None when the context can't be allocated, the file can't be read, or it has no primary image.
// The path goes through QFile::encodeName, as the C API takes a local 8-bit file name.
std::optional<HeifFile> openHeif(const QString& path)
{
    HeifContext context(heif_context_alloc());
    if (!context
        || heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr).code
            != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok)
        return std::nullopt;
    return HeifFile { std::move(context), HeifHandle(primary) };
}

// Only the first 64 bytes are handed to libheif, and fewer than 12 count as not HEIF. Any answer
// other than heif_filetype_no counts as HEIF.
bool looksLikeHeif(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(64);
    return head.size() >= 12
        && heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), int(head.size()))
        != heif_filetype_no;
}

// With upright false, ignore_transformations makes libheif skip the file's rotation and mirroring,
// giving the pixels as stored. Any failure gives a null image.
QImage decodeHeif(const QString& path, bool upright)
{
    const std::optional<HeifFile> file = openHeif(path);
    if (!file)
        return {};
    const std::unique_ptr<heif_decoding_options, HeifOptionsFree> options(heif_decoding_options_alloc());
    options->ignore_transformations = upright ? 0 : 1;
    heif_image* decoded = nullptr;
    if (heif_decode_image(
            file->primary.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get())
            .code
        != heif_error_Ok)
        return {};
    const HeifImage image(decoded);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || width <= 0 || height <= 0)
        return {};
    // The QImage only wraps libheif's plane, which is released with image when this returns, so
    // copy() is needed to own the pixels.
    return QImage(plane, width, height, stride, QImage::Format_RGBA8888).copy();
}

// --- Metadata -----------------------------------------------------------------------------

void initialiseExiv2()
{
    // The XMP toolkit must be set up once before threads use it; reading HEIF needs its
    // ISO base media support switched on.
    static std::once_flag once;
    std::call_once(once, [] {
        // Exiv2's own log output is silenced too; failures reach callers only as exceptions.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        Exiv2::enableBMFF(true);
    });
}

// The metadata carried from a picture to its rewritten copy. comment is filled only for files
// exiv2 opens itself, and iptc stays empty for HEIF.
struct Metadata {
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
    std::string comment;

    // Keys in the order EXIF, IPTC, XMP; the comment has no key and is not listed.
    QStringList keys() const
    {
        QStringList all;
        for (const auto& datum : exif)
            all.append(QString::fromStdString(datum.key()));
        for (const auto& datum : iptc)
            all.append(QString::fromStdString(datum.key()));
        for (const auto& datum : xmp)
            all.append(QString::fromStdString(datum.key()));
        return all;
    }
};

// The metadata libheif finds in a HEIF file: exiv2 reads only some of the ways its blocks are
// stored, libheif all of them.
Metadata readHeifMetadata(const QString& path)
{
    // Every failure throws, so readMetadata turns a partial read into no metadata at all.
    Metadata metadata;
    const std::optional<HeifFile> file = openHeif(path);
    if (!file)
        throw std::runtime_error("unreadable HEIF");
    heif_image_handle* handle = file->primary.get();
    // A null type filter counts and lists blocks of every type.
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
    std::vector<heif_item_id> ids(std::max(count, 0));
    heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
    for (const heif_item_id id : ids) {
        std::vector<uint8_t> block(heif_image_handle_get_metadata_size(handle, id));
        if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok)
            throw std::runtime_error("unreadable HEIF metadata");
        const std::string type = heif_image_handle_get_metadata_type(handle, id);
        const std::string contentType = heif_image_handle_get_metadata_content_type(handle, id);
        if (type == "Exif") {
            // The block starts with the offset of the TIFF header behind these four bytes.
            if (block.size() < 4)
                throw std::runtime_error("short EXIF block");
            // The first four bytes are a big-endian offset counted from just after them: bytes 00
            // 00 00 06 give 4 + 6 = 10, so the TIFF data starts at byte 10.
            const std::size_t offset = 4
                + ((std::size_t(block[0]) << 24) | (std::size_t(block[1]) << 16) | (std::size_t(block[2]) << 8)
                    | block[3]);
            // An offset at or past the end would leave nothing to parse, so the block counts as
            // unreadable.
            if (offset >= block.size())
                throw std::runtime_error("bad EXIF offset");
            Exiv2::ExifParser::decode(metadata.exif, block.data() + offset, uint32_t(block.size() - offset));
        } else if (type == "mime" && contentType == "application/rdf+xml") {
            // A non-zero result from the XMP parser means the packet could not be decoded.
            if (Exiv2::XmpParser::decode(metadata.xmp, std::string(block.begin(), block.end())) != 0)
                throw std::runtime_error("unreadable XMP");
        } else {
            // A block we can't read (IPTC, say) may hold a location.
            throw std::runtime_error("unknown HEIF metadata");
        }
    }
    return metadata;
}

// None when the metadata can't be read: the caller can't know what it holds.
std::optional<Metadata> readMetadata(const QString& path, bool heif)
{
    // Must come before any XMP or HEIF parsing in either branch.
    initialiseExiv2();
    try {
        if (heif)
            return readHeifMetadata(path);
        const Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        // Exiv2 throws when the file can't be opened or parsed; all exceptions land in the catch
        // below.
        return Metadata { image->exifData(), image->xmpData(), image->iptcData(), image->comment() };
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The metadata that is written again: no GPS block, no IPTC, no XMP location field.
Metadata withoutLocation(Metadata metadata)
{
    // erase returns the next element, so the iterator advances only when nothing was removed. Both
    // the GPSInfo group and the IFD0 pointer to it go.
    for (auto it = metadata.exif.begin(); it != metadata.exif.end();) {
        if (it->groupName() == "GPSInfo" || it->key() == "Exif.Image.GPSTag")
            it = metadata.exif.erase(it);
        else
            ++it;
    }
    // Which XMP keys count as location is decided by isXmpLocationKey.
    for (auto it = metadata.xmp.begin(); it != metadata.xmp.end();) {
        if (isXmpLocationKey(QString::fromStdString(it->key())))
            it = metadata.xmp.erase(it);
        else
            ++it;
    }
    // IPTC is dropped whole rather than filtered; the comment is kept.
    metadata.iptc.clear();
    return metadata;
}

// --- Writing ------------------------------------------------------------------------------

bool writeWithQt(const QImage& image, const QString& path, const char* format)
{
    // Only JPEG takes a quality setting here; PNG is lossless.
    QImageWriter writer(path, format);
    if (qstrcmp(format, "jpeg") == 0)
        writer.setQuality(reencodeQuality);
    return writer.write(image);
}

// Reopens the file Qt has just written and replaces its EXIF and XMP and clears its IPTC. The
// comment is set only when there is one. Any exiv2 exception, on opening or writing, gives false.
bool writeMetadata(const QString& path, const Metadata& metadata)
{
    try {
        const Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->setExifData(metadata.exif);
        image->setXmpData(metadata.xmp);
        image->setIptcData(Exiv2::IptcData());
        if (!metadata.comment.empty())
            image->setComment(metadata.comment);
        image->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Encodes the upright pixels as HEVC and attaches the kept EXIF and XMP to the new primary image.
// Each failing step returns false before anything is written to path.
bool writeHeic(const QImage& upright, const QString& path, const std::optional<Metadata>& metadata)
{
    const HeifContext context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (!context
        || heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return false;
    const std::unique_ptr<heif_encoder, HeifEncoderFree> encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), reencodeQuality);

    const bool alpha = upright.hasAlphaChannel();
    // libheif gets 8-bit interleaved RGB, or RGBA when the picture has alpha, so the QImage is
    // converted to the matching byte layout first.
    const QImage pixels = upright.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int bytesPerPixel = alpha ? 4 : 3;
    heif_image* rawImage = nullptr;
    if (heif_image_create(pixels.width(), pixels.height(), heif_colorspace_RGB,
            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &rawImage)
            .code
        != heif_error_Ok)
        return false;
    const HeifImage image(rawImage);
    if (heif_image_add_plane(image.get(), heif_channel_interleaved, pixels.width(), pixels.height(), 8).code
        != heif_error_Ok)
        return false;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    // Rows are copied one by one, width times 3 or 4 bytes each, because Qt's row padding and
    // libheif's stride can differ.
    for (int y = 0; y < pixels.height(); ++y)
        std::copy_n(pixels.constScanLine(y), pixels.width() * bytesPerPixel, plane + std::ptrdiff_t(y) * stride);

    heif_image_handle* rawHandle = nullptr;
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, &rawHandle).code != heif_error_Ok)
        return false;
    const HeifHandle handle(rawHandle);
    if (metadata) {
        Metadata kept = *metadata;
        // The pixels are written upright, so the orientation entry must no longer turn them.
        const auto orientation = kept.exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        // The entry is set to 1 only when one exists; a file without one gets none added.
        if (orientation != kept.exif.end())
            kept.exif["Exif.Image.Orientation"] = uint16_t(1);
        if (!kept.exif.empty()) {
            Exiv2::Blob tiff;
            // The EXIF goes into the HEIF block as a little-endian TIFF structure built from the
            // kept entries.
            Exiv2::ExifParser::encode(tiff, Exiv2::littleEndian, kept.exif);
            if (heif_context_add_exif_metadata(context.get(), handle.get(), tiff.data(), int(tiff.size())).code
                != heif_error_Ok)
                return false;
        }
        if (!kept.xmp.empty()) {
            std::string packet;
            if (Exiv2::XmpParser::encode(packet, kept.xmp) != 0
                || heif_context_add_XMP_metadata(context.get(), handle.get(), packet.data(), int(packet.size())).code
                    != heif_error_Ok)
                return false;
        }
    }
    return heif_context_write_to_file(context.get(), QFile::encodeName(path).constData()).code == heif_error_Ok;
}

// Writes the picture again in its own format without location data, the rest of its metadata
// carried over. JPEG and PNG keep their stored pixels and their orientation entry; HEIC is
// written upright. Without readable metadata the pixels are written upright and alone.
bool writeWithoutLocation(
    const Picture& picture, const std::optional<Metadata>& metadata, const QString& contentType, const QString& out)
{
    try {
        FeedbackFiles::prepareParent(out);
    } catch (const FeedbackFilesError&) {
        return false;
    }
    // Location is stripped only from readable metadata; unreadable metadata leaves kept empty, so
    // nothing is carried over.
    const std::optional<Metadata> kept = metadata ? std::optional(withoutLocation(*metadata)) : std::nullopt;
    if (contentType == QLatin1String("image/heic")) {
        const QImage upright = picture.decode(0, true);
        return !upright.isNull() && writeHeic(upright, out, kept);
    }
    // Pixels stay as stored only when the metadata, and with it the orientation entry, is carried
    // over; without it they are turned upright so nothing is lost. pixelsOnly keeps Qt from
    // writing text chunks back.
    const QImage pixels = pixelsOnly(picture.decode(0, !kept));
    // Any content type other than JPEG is written as PNG.
    const char* format = contentType == QLatin1String("image/jpeg") ? "jpeg" : "png";
    if (pixels.isNull() || !writeWithQt(pixels, out, format))
        return false;
    return !kept || writeMetadata(out, *kept);
}

// The Attachment constructor may throw Problem for this file; that becomes none so the caller can
// try the fallback.
std::optional<SkerrowFeedback::Attachment> attachImage(const QString& contentType, const QString& file)
{
    try {
        return SkerrowFeedback::Attachment(QStringLiteral("image"), contentType, QUrl::fromLocalFile(file));
    } catch (const SkerrowFeedback::Problem&) {
        return std::nullopt;
    }
}

} // namespace

// The MIME type is judged from content, not the extension. Qt's readers are tried first; HEIF
// through libheif only when Qt can't read the file.
std::optional<Picture> Picture::open(const QString& path)
{
    Picture picture;
    picture.m_path = path;
    picture.m_type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
    allowLargePictures();
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (reader.canRead()) {
        // reader.size() may be invalid when the handler can't tell without decoding; uprightSize
        // and decode treat that as unknown.
        picture.m_stored = reader.size();
        // Only a 90-degree turn swaps width and height, so only that flag matters for the upright
        // size.
        picture.m_sideways = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        return picture;
    }
    if (!looksLikeHeif(path))
        return std::nullopt;
    const std::optional<HeifFile> file = openHeif(path);
    if (!file)
        return std::nullopt;
    // libheif reports the size with the file's rotation already applied.
    picture.m_heif = true;
    // m_sideways stays false here, so uprightSize returns this size unchanged.
    picture.m_stored
        = QSize(heif_image_handle_get_width(file->primary.get()), heif_image_handle_get_height(file->primary.get()));
    return picture;
}

// 0x0 when the stored size is unknown or empty. A 4000x3000 picture stored with a 90-degree turn
// gives 3000x4000.
QSize Picture::uprightSize() const
{
    if (!m_stored.isValid() || m_stored.isEmpty())
        return QSize(0, 0);
    return m_sideways ? m_stored.transposed() : m_stored;
}

QImage Picture::decode(int maxPixels, bool upright) const
{
    if (m_heif) {
        // libheif can't decode at a reduced size, so HEIF is decoded whole and then scaled; a
        // failed decode stays null, as fitted leaves a 0x0 size unchanged.
        const QImage whole = decodeHeif(m_path, upright);
        const QSize size = fitted(whole.size(), maxPixels);
        return size == whole.size() ? whole : whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImageReader reader(m_path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(upright);
    const bool known = m_stored.isValid() && !m_stored.isEmpty();
    // Fitting the stored size also fits the upright result, as a 90-degree turn keeps the longest
    // side, so the reader can scale while decoding.
    if (known && fitted(m_stored, maxPixels) != m_stored)
        reader.setScaledSize(fitted(m_stored, maxPixels));
    const QImage image = reader.read();
    // With a known size the reader has already scaled, so only pictures of unknown size are scaled
    // after reading.
    if (image.isNull() || known)
        return image;
    const QSize size = fitted(image.size(), maxPixels);
    return size == image.size() ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

Result prepareImage(const Picture& picture, const FeedbackFiles::Directory& into)
{
    const QSize pixelSize = picture.uprightSize();
    // Decoded once up front, so the same thumbnail goes with whichever attempt below succeeds.
    const QImage thumbnail = picture.decode(thumbnailPixels);
    // Captures thumbnail and pixelSize by reference; it is only called before this function
    // returns.
    const auto prepared = [&](SkerrowFeedback::Attachment attachment) {
        return Prepared { std::move(attachment), Kind::image, thumbnail, QSizeF(pixelSize), std::nullopt };
    };

    if (const std::optional<QString> contentType = imageContentType(picture.type())) {
        const QString out = into.file(preferredExtension(picture.type()));
        const std::optional<Metadata> metadata = readMetadata(picture.path(), picture.isHeif());
        // Metadata we can't read may hold a location we can't see: it is not carried over.
        const bool located = !metadata || hasLocation(metadata->keys());
        const bool written
            = located ? writeWithoutLocation(picture, metadata, *contentType, out) : place(picture.path(), out);
        if (written) {
            if (std::optional<SkerrowFeedback::Attachment> attachment = attachImage(*contentType, out))
                return prepared(std::move(*attachment));
        }
        // Reached when writing or attaching failed; the partial output is removed before falling
        // back to PNG.
        QFile::remove(out);
    }

    // Converted to PNG at the picture's own upright size, without any of its metadata. A
    // picture whose size wasn't known ahead is decoded at whatever size it turns out to have.
    const QString out = into.file(QStringLiteral("png"));
    // Zero means no size limit.
    const QImage full = pixelsOnly(picture.decode(0));
    bool written = false;
    // prepareParent may throw; written then stays false and the file is removed below.
    try {
        FeedbackFiles::prepareParent(out);
        written = !full.isNull() && writeWithQt(full, out, "png");
    } catch (const FeedbackFilesError&) {
    }
    if (written) {
        if (std::optional<SkerrowFeedback::Attachment> attachment = attachImage(QStringLiteral("image/png"), out))
            return prepared(std::move(*attachment));
    }
    QFile::remove(out);
    // Both the own-format copy and the PNG failed.
    return Failure::unreadable;
}

Result prepareImage(const FeedbackPick& pick, const FeedbackFiles::Directory& into)
{
    // A file that neither Qt nor libheif can open is unreadable before any output is made.
    const std::optional<Picture> picture = Picture::open(pick.path);
    if (!picture)
        return Failure::unreadable;
    return prepareImage(*picture, into);
}

// Caps the limit at the picture's upright longest side when that is known. 2048 against 1000x800
// gives 1000, so the picture is decoded at its own size; an unknown size leaves maxPixels as
// given.
QImage fullImage(const Picture& picture, int maxPixels)
{
    const QSize upright = picture.uprightSize();
    const int longest = std::max(upright.width(), upright.height());
    return picture.decode(longest > 0 ? std::min(maxPixels, longest) : maxPixels);
}

} // namespace SkerrowUI::FeedbackMedia
