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
// Sync tools leave copies of records beside them ("<UUID> 2.json", "<UUID> (conflicted copy
// ...).json", "<UUID>.sync-conflict-<date>-<time>-<device>.json"); the reader merges and removes
// them.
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

    // The name a conflict copy of Syncthing gives the file `stem` + "." + extension, stripped of
    // its extension: `stem` followed by ".sync-conflict-<YYYYMMDD>-<HHMMSS>-<device>", where the
    // device is the first seven characters of the other machine's device identifier. Answers
    // `stem` for such a name, none for any other.
    static std::optional<QStringView> syncConflictOwner(QStringView copyStem);

    struct RecordFiles {
        // The main file of each record: "<UUID>.json".
        std::map<QUuid, QString> files;
        // Copies of each record that syncing or duplicating left, in listing order:
        // "<UUID> <anything>.json" and Syncthing's "<UUID>.sync-conflict-<date>-<time>-<device>.json".
        std::map<QUuid, QStringList> copies;
    };

    // Sorts the entries of a records folder into main files and copies; every other entry
    // (another extension, "JSON" in upper case, a name that does not start with a UUID, or
    // a UUID followed by something other than a space or Syncthing's conflict mark) is ignored.
    // A folder that cannot be listed has no records.
    static RecordFiles records(const QString& folder);

    // Syncthing's conflict copies of Settings.json in the library folder, in listing order;
    // "Settings 2.json" and other copies under names of their own are not among them.
    QStringList settingsConflictCopies() const;

    bool operator==(const LibraryLayout&) const = default;
};

} // namespace corvia
