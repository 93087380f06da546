/*
 * Reads the binary loaded-image table: a header checked for magic "SWIM" and version 1, then
 * fixed-size records. Each record becomes a LoadedImage with a lower-case, unbraced UUID string,
 * its text range and its path. `read` loads a size-bounded file and parses it. `proto` turns the
 * images into wire messages.
 */
#include "ImageTable.h"

#include "DiagnosticsFiles.h"
#include "PreviousSessionState.h"
#include "skerrow_crash.h"

#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cstring>

namespace SkerrowKit {

namespace {

// A table of every object a large process loads stays far below this.
constexpr qint64 maximumTableBytes = 16 * 1024 * 1024;

} // namespace

std::optional<ImageTable> ImageTable::parse(const QByteArray& data)
{
    if (data.size() < qsizetype(sizeof(swc_image_header)))
        return std::nullopt;
    swc_image_header header;
    std::memcpy(&header, data.constData(), sizeof header);
    if (!crashMagicIs(header.magic, "SWIM") || header.version != 1)
        return std::nullopt;
    // Counts only complete records after the header. A header claiming 10 records over data that
    // holds three and a half reads 3.
    const std::size_t whole = (std::size_t(data.size()) - sizeof header) / sizeof(swc_image_record);
    const std::size_t count = std::min<std::size_t>(header.count, whole);
    ImageTable table;
    table.images.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        swc_image_record record;
        // Copies into a local record instead of casting, so the byte buffer's alignment does not
        // matter.
        std::memcpy(&record, data.constData() + sizeof header + i * sizeof record, sizeof record);
        // Takes the identifier bytes in RFC 4122 order, big-endian fields, with no byte swapping.
        const QUuid uuid = QUuid::fromRfc4122(QByteArrayView(record.identifier, sizeof record.identifier));
        table.images.push_back({ uuid.toString(QUuid::WithoutBraces).toLower(), record.text_base, record.text_size,
            crashSlotText(record.path, SWC_IMAGE_PATH_BYTES) });
    }
    return table;
}

std::optional<ImageTable> ImageTable::read(const QString& path)
{
    const std::optional<QByteArray> data = DiagnosticsFiles::readBounded(path, maximumTableBytes);
    if (!data)
        return std::nullopt;
    return parse(*data);
}

std::vector<skerrow::v1::BinaryImage> ImageTable::proto(const QString& bundlePath) const
{
    std::vector<skerrow::v1::BinaryImage> result;
    result.reserve(images.size());
    for (const LoadedImage& image : images) {
        skerrow::v1::BinaryImage message;
        message.set_debug_id(image.uuid.toStdString());
        message.set_name(QFileInfo(image.path).fileName().toStdString());
        message.set_path(image.path.toStdString());
        message.set_base_address(image.baseAddress);
        message.set_size(image.size);
        // Every image is given the same architecture string.
        message.set_arch("x86_64");
        // A plain prefix match on the path; an empty `bundlePath` marks nothing as in the
        // application.
        message.set_in_app(!bundlePath.isEmpty() && image.path.startsWith(bundlePath));
        result.push_back(std::move(message));
    }
    return result;
}

} // namespace SkerrowKit
