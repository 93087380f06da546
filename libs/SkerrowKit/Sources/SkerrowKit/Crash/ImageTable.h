#pragma once

#include "skerrow/v1/crash.pb.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace SkerrowKit {

// One loaded object of the table: its identifier (the first 16 bytes of its build identifier
// in UUID text form, lower case), the range of its executable segment and its path.
struct LoadedImage {
    QString uuid;
    std::uint64_t baseAddress = 0;
    std::uint64_t size = 0;
    QString path;
    bool operator==(const LoadedImage&) const = default;
};

// The loaded-image table the crash core writes.
struct ImageTable {
    std::vector<LoadedImage> images;

    // None for fewer than 16 bytes, a wrong magic or a version other than 1. Reads the records
    // the header claims, but never more than the data holds.
    static std::optional<ImageTable> parse(const QByteArray& data);
    // The table file at `path`, or none when unreadable or not a table.
    static std::optional<ImageTable> read(const QString& path);

    // The wire form; an image is in the application when its path begins with `bundlePath`
    // (never when that is empty).
    std::vector<skerrow::v1::BinaryImage> proto(const QString& bundlePath) const;

    bool operator==(const ImageTable&) const = default;
};

} // namespace SkerrowKit
