#pragma once

#include "FeedbackPick.h"
#include "TestTrace.h"

#include <QImage>
#include <QMimeType>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <sys/types.h>

// Turning a picked file into an attachment of the report: a copy or a re-encoding inside the
// report's scratch folder that carries no location data we recognise, with the thumbnail,
// upright size and running time the attachment strip shows. Everything here is stateless and
// may run on any thread; `prepare` blocks and belongs off the GUI thread.
namespace SkerrowUI::FeedbackMedia {

// --- Classification -----------------------------------------------------------------------

// The kind of the file at `path`: from what its content shows, and from its name when the file
// can't be read. A type inheriting "image/*" is an image (asked first), "video/*" a movie.
std::optional<Kind> kind(const QString& path);
std::optional<Kind> kind(const QMimeType& type);
// "image/png", "image/jpeg" or "image/heic" for a type we send as it is; none for a type that is
// converted to PNG.
std::optional<QString> imageContentType(const QMimeType& type);
// The extension a prepared file of `type` gets: ours for the types we send ("jpeg", "png",
// "heic", "mov", "mp4"), the type's own otherwise, "img" when it has none.
QString preferredExtension(const QMimeType& type);

// --- The single entry ---------------------------------------------------------------------

// Prepares one pick into `into`: the video path for a movie, the image path for everything else.
// Never throws. An owned pick's file is deleted afterwards, whatever the outcome; the pick's file
// is never changed. Blocks: call it off the GUI thread. The decoding and writing happen in the
// media module (see FeedbackMediaModule.h), loaded on the first call; without it every pick is
// unreadable.
Result prepare(const FeedbackPick& pick, const FeedbackFiles::Directory& into);

// The size in bytes of the file at `path`; none when it can't be asked for.
std::optional<std::int64_t> fileSize(const QString& path);
// The kernel's copy of the rest of the open file `in` into `out`, at most `length` bytes, as
// copy_file_range answers: the bytes copied, 0 at the end, -1 with errno set when refused.
using KernelCopy = ssize_t (*)(int in, int out, std::size_t length);
ssize_t copyFileRange(int in, int out, std::size_t length);
// Copies the file at `from` to the new path `to` (creating its folder), byte for byte: through
// `kernelCopy`, or with plain reads and writes from the start where the file system refuses
// that at any point. False, with nothing left at `to`, when anything fails.
bool place(const QString& from, const QString& to, KernelCopy kernelCopy = copyFileRange);

// --- Images -------------------------------------------------------------------------------

// Whether an image's metadata, given as its keys ("Exif.GPSInfo.GPSLatitude",
// "Iptc.Application2.City", "Xmp.photoshop.City", ...), holds a location: any GPS entry, an
// IPTC location entry (a caption alone is none) or an XMP location field.
bool hasLocation(const QStringList& imageMetadataKeys);
// Whether an XMP key names a location field (GPS position, city, state, country, the IPTC
// location structures).
bool isXmpLocationKey(const QString& key);

// The largest centred part of `image` with the width-to-height ratio `aspect`; the image itself
// when it already has that shape or `aspect` is not positive.
QImage centerCrop(const QImage& image, qreal aspect);
// The upright picture of the file at `path`, its longer side at most `maxPixels` and never
// enlarged; null when it can't be decoded (or the media module can't be loaded). A picture whose
// size can't be read ahead is decoded at its own size and then fitted into `maxPixels`.
QImage fullImage(const QString& path, int maxPixels);

// --- Videos -------------------------------------------------------------------------------

enum class Container { quickTime, mpeg4 };

// How a movie becomes the attachment file: copied as it is, or remuxed (samples untouched,
// metadata filtered) into a new file of `container`.
struct VideoPlan {
    bool copy = false;
    QString contentType;
    Container container = Container::quickTime;

    bool operator==(const VideoPlan&) const = default;
};

// QuickTime or MPEG-4 by the file name's extension alone; none for any other.
std::optional<Container> knownContainer(const QString& path);
// A known container without location is copied; one with location is remuxed into its own
// container; any other movie is remuxed, into MPEG-4 when its streams fit it.
VideoPlan videoPlan(std::optional<Container> known, bool hasLocation, bool mp4Compatible);

// What a movie's metadata says about a location, gathered from the container and every stream.
struct MovieMetadata {
    // Every metadata key of the container and of each stream.
    QStringList keys;
    // A stream of timed metadata (other than a timecode), which may carry a position per frame.
    bool timedMetadata = false;
    // False when some of the metadata could not be read: what was not seen may be a location.
    bool complete = true;
};
// Located when a key contains "location" in any case, there is timed metadata, or the metadata
// was not read completely.
bool hasLocation(const MovieMetadata& metadata);

// The size a track of `stored` pixels shows at once its display matrix (nine 16.16 and 2.30
// fixed-point numbers, as the container stores them) is applied; `stored` without one.
QSize uprightSize(QSize stored, const std::optional<std::array<std::int32_t, 9>>& displayMatrix);

// The video path of `prepare`, writing a trace line per stage to `trace`. Does not delete an
// owned pick. Part of the media module's code: only that module and what links its code
// directly (tests, tools) call it.
Result prepareVideo(
    const FeedbackPick& pick, const FeedbackFiles::Directory& into, const Observability::TestTrace& trace);

// The longest side of the thumbnails made here.
inline constexpr int thumbnailPixels = 480;
// The quality of a JPEG or HEIC written again to drop its location.
inline constexpr int reencodeQuality = 92;

} // namespace SkerrowUI::FeedbackMedia
