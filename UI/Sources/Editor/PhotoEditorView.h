#pragma once

#include "EditorTitleMenu.h"
#include "EditorTool.h"
#include "EditRecipe.h"
#include "PhotoProject.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace corvia {

class EditorSession;
class EditorStage;
class EmptyStatePlaceholder;
class FocusedValues;
class NameSheet;
class PhotoStore;
class PhotoWindowBinding;
class RegularEditorToolbar;
struct StageSettings;
struct PhotoWindowState;

// The editor of one photo: the stage with the photo over a line naming the canvas size, the
// editor toolbar with the photo's title menu, and the rename sheet. For a photo the store does
// not hold (never had, or deleted while open) it shows only "Photo unavailable", with no toolbar
// and no session published.
//
// It keeps the session's draft in step with the store: a stored recipe that changes while the
// session is idle replaces the draft (while steps run, the session's rebase brings the store's
// changes in instead). Choosing another tool ends comparison with the original and saves the
// draft, as does leaving the screen. A rename is queued only once its sheet has closed, and only
// with a confirmed name; saving the look as a template and exporting save the draft first.
// While shown it publishes its session as the focused editor, for the menu commands.
//
// The window root places toolbar() in its window (toolbarChanged tells it when the toolbar comes
// or goes) and titles the window with windowTitle(), the photo's name.
class PhotoEditorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sizeLineBottomPadding = 12;

    static QString unavailableTitle() { return QStringLiteral("Photo unavailable"); }
    static QString renameTitle() { return QStringLiteral("Rename photo"); }
    // "<preset title> · <width> × <height>" of the recipe's canvas.
    static QString sizeText(const EditRecipe& recipe);
    // The stage settings for the window state: the brush heals while the retouch tool is chosen
    // and uses the window's edge mode otherwise.
    static StageSettings stageSettings(const PhotoWindowState& state);

    PhotoEditorView(PhotoStore& store, QUuid projectId, PhotoWindowBinding& window,
        std::shared_ptr<EditorSession> session, FocusedValues* focused = nullptr,
        EditorTitleMenu::WindowOpener openWindow = {}, QWidget* parent = nullptr);
    ~PhotoEditorView() override;

    // Saves the draft, then asks the window for the export sheet of this photo.
    void exportPhoto();
    // Saves the draft, then asks the window for the sheet that saves the look as a template.
    void saveTemplate();
    // Queues the background removal of the photo; none when the photo has a cut-out already or
    // the draft shows another background than the original.
    std::function<void()> removeBackgroundAction(const PhotoProject& project) const;

    bool isUnavailable() const { return m_stage == nullptr; }
    EditorSession& session() const { return *m_session; }
    // None while the photo is unavailable.
    RegularEditorToolbar* toolbar() const { return m_toolbar; }
    EditorStage* stage() const { return m_stage; }
    QLabel* sizeLine() const { return m_sizeLine; }
    EmptyStatePlaceholder* unavailableView() const { return m_unavailable; }
    // The rename sheet while it is up.
    NameSheet* renameSheet() const { return m_renameSheet; }

signals:
    void toolbarChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void libraryChanged();
    void windowChanged();
    void draftChanged();
    void buildEditor(const PhotoProject& project);
    void showUnavailable();
    void openRenameSheet(const QString& name);
    void renameSheetClosed();
    void publish(bool shown);

    PhotoStore& m_store;
    QUuid m_projectId;
    QPointer<PhotoWindowBinding> m_window;
    std::shared_ptr<EditorSession> m_session;
    QPointer<FocusedValues> m_focused;
    EditorTitleMenu::WindowOpener m_openWindow;
    // The stored recipe last seen, to tell a change of it from other library changes.
    std::optional<EditRecipe> m_storedRecipe;
    EditorTool m_tool;
    // The name confirmed in the rename sheet, waiting for the sheet to close.
    std::optional<QString> m_newName;

    QWidget* m_content = nullptr;
    EditorStage* m_stage = nullptr;
    QLabel* m_sizeLine = nullptr;
    EmptyStatePlaceholder* m_unavailable = nullptr;
    QPointer<RegularEditorToolbar> m_toolbar;
    QPointer<NameSheet> m_renameSheet;
};

} // namespace corvia
