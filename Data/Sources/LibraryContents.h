#pragma once

#include "PhotoProject.h"
#include "PhotoSettings.h"
#include "PhotoTemplate.h"
#include "Record.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <map>
#include <optional>

namespace corvia {

// Everything one read of the library folder found. Photos and templates are keyed by the UUID
// of their file names, not by the ids inside the values. The counts cover photos, templates
// and the settings record alike; such records are left on disk and are not in the maps.
struct LibraryContents {
    std::map<QUuid, Record<PhotoProject>> photos;
    std::map<QUuid, Record<PhotoTemplate>> templates;
    // None when Settings.json is missing, still downloading or unreadable.
    std::optional<Record<PhotoSettings>> settings;
    // Records whose content is not on this machine yet; their downloads have been started.
    qint64 downloading = 0;
    // Records that are damaged or come from a newer format.
    qint64 unreadable = 0;
    // What is wrong with Settings.json when it is there, not downloading and still unreadable;
    // counted in `unreadable` as well. Saving settings must not simply write over such a file.
    std::optional<RecordProblem> settingsProblem;

    // Every asset a photo or template names; the settings name none.
    QSet<QString> assets() const;

    bool operator==(const LibraryContents&) const = default;
};

} // namespace corvia
