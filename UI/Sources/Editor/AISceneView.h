#pragma once

#include "PhotoPicker.h"

#include <QDialog>

#include <memory>

class QPushButton;

namespace corvia {

class CloseButton;
class EditorSession;
class PlaygroundControls;
class ScenePlayground;

// The "AI Scene" sheet: puts a scene behind the photo's product, either one the scene playground
// makes from a description (PlaygroundControls) or a photo picked in the photo picker. Either
// picture becomes the photo's background through one queued session step, and the sheet closes.
// A picked photo that cannot be read, or gives no bytes, closes the sheet and then shows why in
// the store's error message; cancelling the picker leaves the sheet open. The read of a picked
// photo is never cancelled: it finishes, and its step runs, after the sheet has gone.
//
// A window-modal dialog that the user can resize, opening at a medium height; it is made afresh
// each time, so the description starts from its default text.
class AISceneView : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 460;
    static constexpr int mediumHeight = 440;
    static constexpr int sectionSpacing = 18;
    static constexpr int iconSide = 16;

    AISceneView(std::shared_ptr<EditorSession> session, std::shared_ptr<PhotoPickerPresenter> photos,
        std::shared_ptr<ScenePlayground> playground, QWidget* parent = nullptr);
    ~AISceneView() override;

    PlaygroundControls* playgroundControls() const { return m_controls; }
    QPushButton* photoButton() const { return m_photoButton; }
    CloseButton* doneButton() const { return m_done; }

    // Closes the sheet.
    void dismiss();
    // Puts up the photo picker for one photo.
    void choosePhoto();

private:
    std::shared_ptr<EditorSession> m_session;
    // Shared with the reads it starts, which outlive the sheet.
    std::shared_ptr<PhotoPicker> m_picker;
    PlaygroundControls* m_controls;
    QPushButton* m_photoButton;
    CloseButton* m_done;
};

} // namespace corvia
