#pragma once

#include "PhotoExportFormat.h"

#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace corvia {

// Settings that apply to the whole library, stored in its settings record.
struct PhotoSettings {
    // The format the export offers first.
    PhotoExportFormat exportFormat = PhotoExportFormat::png;
    // The template applied to newly imported photos.
    std::optional<QUuid> newPhotoTemplate;

    bool operator==(const PhotoSettings&) const = default;
};

// Settings are forgiving: an unknown or mistyped "exportFormat" reads as png and an unreadable
// "newPhotoTemplate" as none, so one bad value never costs the user the whole record. Reading
// fails only when the value is not an object.
void to_json(nlohmann::json& json, const PhotoSettings& settings);
void from_json(const nlohmann::json& json, PhotoSettings& settings);

} // namespace corvia
