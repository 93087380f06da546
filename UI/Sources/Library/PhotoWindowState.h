#pragma once

#include "BrushStroke.h"
#include "EditorTool.h"
#include "LibrarySection.h"
#include "WindowSheet.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvia {

// The modifier of a click on a photo card. A click with both Command and Shift held counts as a
// command click.
enum class SelectionModifier { plain, command, shift };

// What one window shows and which photos it works on: the sidebar section, the selection with
// the two ends of a range selection, the photo open in the editor, the editor's tool and
// inspectors, the search text and whatever sheet, confirmation or picker is up. A plain value
// that is never saved: a window starts from these defaults (a single-photo window with its photo
// open) and drops the state when it closes.
//
// Every operation below is a pure change of the value that touches only the fields it names.
// `order` is the list of photo ids in the order the window's grid shows them; it may hold ids the
// library no longer has or the same id twice (the first occurrence counts), and may be empty.
struct PhotoWindowState {
    LibrarySection section = LibrarySection::all();
    QSet<QUuid> selection;
    // The fixed end of a range selection.
    std::optional<QUuid> anchor;
    // The moving end of a range selection, and the keyboard's current photo.
    std::optional<QUuid> lead;
    // The navigation path; its last photo is open in the editor, and empty shows the library page.
    QList<QUuid> path;
    EditorTool tool = EditorTool::background;
    bool showsLibraryInspector = true;
    bool showsTools = true;
    QString search;
    std::optional<WindowSheet> sheet;
    bool renamingPhoto = false;
    // Photos awaiting the delete confirmation; none while no confirmation is shown.
    std::optional<QSet<QUuid>> deleting;
    bool choosingPhotos = false;
    bool choosingFiles = false;
    // The template applied to the photos chosen through the pending picker or file importer.
    std::optional<QUuid> importTemplate;
    bool showsOriginal = false;
    // The edge and retouch brushes' radius, a share of the photo's longer side.
    double brushRadius = 0.035;
    BrushMode edgeMode = BrushMode::erase;

    // The photos a command acts on: the open photo while the editor is open, else the selection.
    QSet<QUuid> targets() const;
    // The template whose page is shown: the section's template while the library page is up.
    std::optional<QUuid> shownTemplate() const;
    // The inspector flag of the page being shown: the library page's while no photo is open,
    // else the editor's. Writing it leaves the other page's flag alone.
    bool showsInspector() const;
    void setShowsInspector(bool shows);

    // Opens the photo in the editor and makes it the whole selection and both ends of the range.
    void open(const QUuid& id);
    // Takes the open photo off the path: the page it was opened from shows again (the section
    // is left as it was). Nothing changes while no photo is open.
    void goBack();
    // Shows photos that were just added on the library page, as the whole selection; an editor
    // open meanwhile closes, or they would land out of sight.
    void showAdded(const QList<QUuid>& ids);
    // A click on a card. Plain selects only the photo; command toggles it and makes it both ends
    // of the range even when it was deselected; shift replaces the selection by the range from
    // the anchor to the photo (the anchor stays), or acts as a plain click when there is no
    // anchor or either photo is missing from `order`.
    void click(const QUuid& id, SelectionModifier modifier, const QList<QUuid>& order);
    // A keyboard move by `offset` places through `order`, selecting the photo it lands on alone.
    // It moves from the lead, else from the anchor (the anchor is not tried when a lead is set
    // but missing from `order`). Without a current photo, positive offsets count from before
    // the first photo (1 is the first) and zero or negative ones from after the last (0 and -1
    // are the last). The move stops at either end; an empty order changes nothing.
    void move(int offset, const QList<QUuid>& order);
    // The same move with Shift: selects the range from the anchor to the photo moved to, which
    // becomes the lead. Acts as move() when the anchor is not set or missing from `order`.
    void extend(int offset, const QList<QUuid>& order);
    // Selects every photo of `order`, anchored at the first and led by the last; an empty order
    // clears the selection and both ends.
    void selectAll(const QList<QUuid>& order);
    // Forgets every photo not in `ids` from the selection, both ends and the path, so the editor
    // closes when its photo is gone.
    void prune(const QSet<QUuid>& ids);

    bool operator==(const PhotoWindowState&) const = default;
};

} // namespace corvia
