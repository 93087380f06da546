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

// The editor's window toolbar: the photo's title menu at the start; in the middle "Remove
// Background" and the "Compare with Original" toggle, then the Share menu for the photo; the
// inspector toggle at the end. It follows the window state by itself; the editor screen hands
// it the session's draft (which Share renders, unsaved changes included) and the background
// removal, which is none once the photo has a cut-out or another background.
class RegularEditorToolbar final : public QToolBar {
    Q_OBJECT
public:
    static constexpr int groupSpacing = 16;

    RegularEditorToolbar(PhotoStore& store, QUuid projectId, const EditRecipe& draft, PhotoWindowBinding& window,
        std::function<void()> removeBackground, std::function<void()> exportAction, QWidget* parent = nullptr);

    // Puts the title menu at the start of the toolbar; the toolbar owns it from then on.
    void setTitleMenu(EditorTitleMenu* menu);
    void setDraft(const EditRecipe& draft);
    // An empty action disables "Remove Background".
    void setRemoveBackground(std::function<void()> removeBackground);

    EditorTitleMenu* titleMenu() const { return m_titleMenu; }
    QToolButton* removeBackgroundButton() const { return m_removeBackground; }
    QToolButton* compareButton() const { return m_compare; }
    ShareMenu* share() const { return m_share; }
    QToolButton* inspectorToggle() const { return m_inspector; }

private:
    void refresh();

    QUuid m_projectId;
    QPointer<PhotoWindowBinding> m_window;
    std::function<void()> m_removeBackgroundAction;
    QPointer<EditorTitleMenu> m_titleMenu;
    QToolButton* m_removeBackground;
    QToolButton* m_compare;
    ShareMenu* m_share;
    QToolButton* m_inspector;
};

} // namespace corvia
