#pragma once

#include "PhotoProject.h"
#include "PhotoSettings.h"
#include "PhotoTemplate.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

namespace corvia {

// The whole photo library as one value. Every change is made on a copy and handed to the
// library storage whole; the photo store publishes it to every window.
struct PhotoLibrary {
    // The format version of this value; always 1.
    qint64 version = 1;
    // The change counter: the store raises it by one per committed change and the folder store
    // refuses saves older than the last one. Never negative in a valid library.
    qint64 revision = 0;
    // Newest first once ordered.
    QList<PhotoProject> projects;
    // Oldest first once ordered.
    QList<PhotoTemplate> templates;
    PhotoSettings settings;

    // The extension that marks a folder as a library package.
    static QString packageExtension() { return QStringLiteral("corvialibrary"); }
    // The library package's folder name inside the documents location.
    static QString packageName() { return QStringLiteral("Corvia Library.corvialibrary"); }

    // A copy with missing dates filled in and both lists sorted. Undated photos (created ==
    // distantPast()) get `now` minus 1, 2, 3... seconds by their index before sorting, so they
    // sort as just added and keep their stored order; undated templates get the Unix epoch plus
    // their index in seconds, so they sort before every dated template. Photos are then sorted
    // newest first, ties broken by the greater identifier text; templates oldest first, ties
    // broken by the smaller identifier text. Both sorts are stable.
    PhotoLibrary ordered(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    // Returns the library unchanged, or throws the first problem found: a version other than 1
    // or a negative revision, duplicate photo ids or duplicate template ids
    // (PhotoError::unsupportedLibrary); then every recipe, photo by photo (undo history, redo
    // history, current edit) and then template by template, through EditRecipe::validated(),
    // whose error is passed on unchanged. Assets and the settings' template are not checked.
    PhotoLibrary validated() const;

    // Every asset a photo (in any snapshot) or a template references: what an asset sweep must keep.
    QSet<QString> assets() const;

    // The first photo with the id, or null. The pointer holds until `projects` changes. The
    // mutable lookup first makes this value's list of photos its own, so a change through it
    // never reaches another copy of the library.
    const PhotoProject* project(const QUuid& id) const;
    PhotoProject* project(const QUuid& id);

    bool operator==(const PhotoLibrary&) const = default;
};

// "version" is required; "revision" reads as 0, the lists as empty and "settings" as the
// defaults when missing. Decoding makes no range or uniqueness checks.
void to_json(nlohmann::json& json, const PhotoLibrary& library);
void from_json(const nlohmann::json& json, PhotoLibrary& library);

} // namespace corvia
