#pragma once

#include "EditRecipe.h"

#include <QPointer>
#include <QToolBar>
#include <QUuid>

#include <functional>

class QToolButton;

namespace corvia {

class EditorTitleMenu;
class PhotoStore;
class PhotoWindowBinding;
class ShareMenu;

// The editor's window toolbar: the way back to the library page and the photo's title menu at the
// start; in the middle "Remove Background" and the "Compare with Original" toggle, then the Share
// menu for the photo; the inspector toggle at the end. It follows the window state by itself; the
// editor screen hands it the session's draft (which Share renders, unsaved changes included) and
// the background removal, which is none once the photo has a cut-out or another background.
class RegularEditorToolbar final : public QToolBar {
    Q_OBJECT
public:
    static constexpr int groupSpacing = 16;
    // A longer page title is cut short with an ellipsis; the tooltip has it whole.
    static constexpr int backTitleMaximumWidth = 160;

    RegularEditorToolbar(PhotoStore& store, QUuid projectId, const EditRecipe& draft, PhotoWindowBinding& window,
        std::function<void()> removeBackground, std::function<void()> exportAction, QWidget* parent = nullptr);

    // Puts the title menu at the start of the toolbar, after the way back; the toolbar owns it
    // from then on.
    void setTitleMenu(EditorTitleMenu* menu);
    // Shows the way back at the very start: a chevron with the title of the page it returns to.
    // Only a window with a page under the editor gives one; an empty action hides it.
    void setBack(const QString& pageTitle, std::function<void()> back);
    void setDraft(const EditRecipe& draft);
    // An empty action disables "Remove Background".
    void setRemoveBackground(std::function<void()> removeBackground);

    EditorTitleMenu* titleMenu() const { return m_titleMenu; }
    // Hidden until setBack() gives it an action.
    QToolButton* backButton() const { return m_back; }
    QToolButton* removeBackgroundButton() const { return m_removeBackground; }
    QToolButton* compareButton() const { return m_compare; }
    ShareMenu* share() const { return m_share; }
    QToolButton* inspectorToggle() const { return m_inspector; }

private:
    void refresh();

    QUuid m_projectId;
    QPointer<PhotoWindowBinding> m_window;
    std::function<void()> m_removeBackgroundAction;
    std::function<void()> m_backAction;
    QToolButton* m_back;
    // The toolbar's entry holding m_back, through which it is shown and hidden.
    QAction* m_backEntry;
    QPointer<EditorTitleMenu> m_titleMenu;
    QToolButton* m_removeBackground;
    QToolButton* m_compare;
    ShareMenu* m_share;
    QToolButton* m_inspector;
};

} // namespace corvia
