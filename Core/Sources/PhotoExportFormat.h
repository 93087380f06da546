#pragma once

#include "ValueCoding.h"

namespace corvia {

enum class PhotoExportFormat { png, jpeg };

} // namespace corvia

template <> struct Platform::RawValues<corvia::PhotoExportFormat> {
    using PhotoExportFormat = corvia::PhotoExportFormat;
    static constexpr std::array<std::pair<PhotoExportFormat, std::string_view>, 2> table { {
        { PhotoExportFormat::png, "png" },
        { PhotoExportFormat::jpeg, "jpeg" },
    } };
};

namespace corvia {

// The file extension of an exported file: "png" or "jpg".
inline QString fileExtension(PhotoExportFormat format)
{
    return format == PhotoExportFormat::png ? QStringLiteral("png") : QStringLiteral("jpg");
}

} // namespace corvia
