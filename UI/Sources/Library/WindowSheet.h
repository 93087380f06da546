#pragma once

#include <QSet>
#include <QString>
#include <QUuid>

#include <variant>

namespace corvia {

// A sheet that a window presents. Its `id` is the sheet's identity: presenting a sheet with a
// different id replaces the one shown, and an equal id keeps it.
struct WindowSheet {
    // Exports these photos.
    struct Export {
        QSet<QUuid> photos;
        bool operator==(const Export&) const = default;
    };
    // Renames this template.
    struct RenameTemplate {
        QUuid templateId;
        bool operator==(const RenameTemplate&) const = default;
    };
    // Saves this photo's look as a new template.
    struct SaveTemplate {
        QUuid photo;
        bool operator==(const SaveTemplate&) const = default;
    };
    using Value = std::variant<Export, RenameTemplate, SaveTemplate>;

    Value value;

    // "export-" followed by the photos' upper-case UUID texts sorted ascending and joined without
    // a separator, so one set gives one id however it was built; "rename-template-" or
    // "save-template-" followed by the UUID text.
    QString id() const;

    bool operator==(const WindowSheet&) const = default;
};

} // namespace corvia
