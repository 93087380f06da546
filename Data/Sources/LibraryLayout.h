#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <map>
#include <optional>

namespace corvia {

// Where everything lives inside a library folder:
//   Photos/<UUID>.json     one record per photo
//   Templates/<UUID>.json  one record per template
//   Assets/<UUID>.png      the images that records name
//   Settings.json          the settings record
//   Settings (damaged <date>).json
//                          a damaged settings record, kept aside when new settings replaced it
// Nothing else in the folder is read. File names of new records and assets use the upper-case
// UUID text; readers accept either case.
struct LibraryLayout {
    // The library folder.
    QString url;

    QString photos() const { return url + QStringLiteral("/Photos"); }
    QString templates() const { return url + QStringLiteral("/Templates"); }
    QString assets() const { return url + QStringLiteral("/Assets"); }
    QString settings() const { return url + QStringLiteral("/Settings.json"); }
    // Where a damaged Settings.json is kept when new settings are written: beside it, named with
    // the local date of the save ("Settings (damaged 2026-03-01 10.15.00).json"), numbered from 2
    // on when that name is taken. Never read.
    QString damagedSettings(const QDateTime& date, int number) const;
    // The main record file of `id` inside `folder` (photos() or templates()).
    static QString mainFile(const QString& folder, const QUuid& id);
    QString photoFile(const QUuid& id) const { return mainFile(photos(), id); }
    QString templateFile(const QUuid& id) const { return mainFile(templates(), id); }
    // The file of the asset `name` inside Assets; the name is used as it stands, so callers
    // check it with isAssetName first.
    QString assetFile(const QString& name) const { return assets() + QLatin1Char('/') + name; }

    // The identifier spelled by `text` in the canonical 36-character form (8-4-4-4-12
    // hexadecimal digits in either case); none for anything else, braces included.
    static std::optional<QUuid> uuid(QStringView text);

    // A name directly inside Assets: a UUID followed by ".png" in lower case.
    static bool isAssetName(const QString& name);

    struct RecordFiles {
        // The main file of each record: "<UUID>.json".
        std::map<QUuid, QString> files;
        // Copies of each record that syncing or duplicating left: "<UUID> <anything>.json",
        // in listing order.
        std::map<QUuid, QStringList> copies;
    };

    // Sorts the entries of a records folder into main files and copies; every other entry
    // (another extension, "JSON" in upper case, a name that does not start with a UUID, or
    // a UUID followed by something other than a space) is ignored. A folder that cannot be
    // listed has no records.
    static RecordFiles records(const QString& folder);

    bool operator==(const LibraryLayout&) const = default;
};

} // namespace corvia
