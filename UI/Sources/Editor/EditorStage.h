#pragma once

#include "BrushStroke.h"
#include "EditorTool.h"
#include "PhotoProject.h"

#include <QWidget>

#include <memory>

namespace corvia {

class ActivityBadge;
class BrushCanvas;
class EditorCanvas;
class EditorSession;
class PhotoStore;

// How the stage shows the photo: the tool (the brush tools paint on the brush canvas, the others
// use the editing canvas), the brush's mode and radius, and whether the original is compared.
struct StageSettings {
    EditorTool tool = EditorTool::background;
    BrushMode brushMode = BrushMode::erase;
    double brushRadius = 0.035;
    bool showsOriginal = false;

    bool operator==(const StageSettings&) const = default;
};

// The area of the editor that shows the photo: the brush canvas while a brush tool is chosen,
// else the editing canvas (on which a dropped image becomes the logo while the brand tool is
// chosen, and the background otherwise), with the activity badge floating at its top. The brush
// paints on the cut-out unless it heals or the photo has none, then on the working photo.
class EditorStage : public QWidget {
    Q_OBJECT
public:
    static constexpr int horizontalPadding = 20;
    static constexpr int verticalPadding = 12;

    EditorStage(PhotoStore& store, std::shared_ptr<EditorSession> session, const PhotoProject& project,
        StageSettings settings, QWidget* parent = nullptr);
    ~EditorStage() override;

    void setProject(const PhotoProject& project);
    void setSettings(const StageSettings& settings);

    const StageSettings& settings() const { return m_settings; }
    // The canvas shown; exactly one of the two is set.
    EditorCanvas* editorCanvas() const { return m_editorCanvas; }
    BrushCanvas* brushCanvas() const { return m_brushCanvas; }
    ActivityBadge* badge() const { return m_badge; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCanvas();
    void placeCanvas();

    PhotoStore& m_store;
    std::shared_ptr<EditorSession> m_session;
    PhotoProject m_project;
    StageSettings m_settings;
    // Children; exactly one canvas at a time.
    EditorCanvas* m_editorCanvas = nullptr;
    BrushCanvas* m_brushCanvas = nullptr;
    ActivityBadge* m_badge = nullptr;
};

} // namespace corvia
