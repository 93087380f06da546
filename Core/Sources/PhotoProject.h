#pragma once

#include "EditSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

namespace corvia {

// One photo of the library with its current edit and its own undo and redo histories. The
// imported file (`originalAsset`) is never changed; every edit is a new snapshot.
struct PhotoProject {
    // The undo history keeps the newest 30 edits; older ones fall off its front.
    static constexpr qsizetype maximumUndoCount = 30;

    QUuid id;
    QString name;
    QString originalAsset;
    // When the photo was added; the library lists the newest first.
    QDateTime created;
    EditSnapshot edit;
    // Oldest first, newest last.
    QList<EditSnapshot> undoHistory;
    // The most recently undone edit last.
    QList<EditSnapshot> redoHistory;

    PhotoProject() = default;
    // A new photo: its edit starts from the imported file with the default recipe and no cut-out.
    PhotoProject(const QUuid& id, const QString& name, const QString& originalAsset, const QDateTime& created);

    // True when nothing has been done to the photo: no undo history, no cut-out and the default
    // recipe. The working asset and the redo history are not looked at, so a photo whose
    // working asset is a normalised copy of its file still counts as unedited.
    bool isUnedited() const;

    // Makes `snapshot` the current edit. An equal snapshot changes nothing; otherwise the current
    // edit goes onto the undo history (trimmed to the newest 30) and the redo history is emptied.
    void update(const EditSnapshot& snapshot);
    // Steps back one edit; nothing happens when there is nothing to undo.
    void undo();
    // Steps forward one undone edit; nothing happens when there is nothing to redo. Redo never
    // trims: it only moves snapshots between the two histories.
    void redo();

    // The original file together with every asset of every snapshot in either history and the
    // current edit: what must stay on disk while the photo exists.
    QSet<QString> assets() const;

    bool operator==(const PhotoProject&) const = default;
};

// "created" reads as distantPast() when missing; both histories read as empty when missing.
void to_json(nlohmann::json& json, const PhotoProject& project);
void from_json(const nlohmann::json& json, PhotoProject& project);

} // namespace corvia
