#pragma once

#include "PhotoBackground.h"
#include "PhotoPicker.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace corvia {

class AISceneView;
class BackgroundSwatches;
class EditorSession;
class RecipeSlider;
class ScenePlayground;
class SwatchLabel;

// The background tool's inspector: the background swatches with two extras, "Photo" (a picture
// of the user's own, picked in the photo picker) and "AI Scene" (the generated-scene sheet),
// and the strength of the product's shadow, which means nothing, and is off, on the original
// photo. A colour and the shadow change only the session's draft and then ask the session to
// commit it; choosing the colour already shown still asks, and the session then saves nothing.
// A picked photo is read and then added as a queued session step that imports it as the
// background from the draft of the moment the step starts, so a change not yet saved goes with
// it. Every pick counts, the same photo twice included. Reads are never cancelled: one still
// running when the inspector goes finishes, and its step runs.
class BackgroundInspector : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowSpacing = 12;
    static constexpr qreal sceneSymbolSide = 20;

    // The presenters default to the desktop's photo chooser and this system's scene generator.
    explicit BackgroundInspector(std::shared_ptr<EditorSession> session,
        std::shared_ptr<PhotoPickerPresenter> photos = nullptr, std::shared_ptr<ScenePlayground> playground = nullptr,
        QWidget* parent = nullptr);
    ~BackgroundInspector() override;

    // The photo picker is up.
    bool choosesPhoto() const { return m_choosesPhoto; }
    // The generated-scene sheet is up.
    bool showsScene() const { return m_sceneSheet != nullptr; }

    BackgroundSwatches* swatches() const { return m_swatches; }
    SwatchLabel* photoSwatch() const { return m_photoSwatch; }
    SwatchLabel* sceneSwatch() const { return m_sceneSwatch; }
    RecipeSlider* shadowSlider() const { return m_shadow; }
    AISceneView* sceneSheet() const { return m_sceneSheet; }

    // What clicking "Photo" and "AI Scene" do.
    void choosePhoto();
    void showScene();

private:
    void choose(PhotoBackground background);
    // Shows the draft as it is now.
    void showDraft();

    std::shared_ptr<EditorSession> m_session;
    std::shared_ptr<PhotoPickerPresenter> m_photos;
    std::shared_ptr<ScenePlayground> m_playground;
    // Shared with the reads it starts, which outlive the inspector.
    std::shared_ptr<PhotoPicker> m_picker;
    SwatchLabel* m_photoSwatch;
    SwatchLabel* m_sceneSwatch;
    BackgroundSwatches* m_swatches;
    RecipeSlider* m_shadow;
    QPointer<AISceneView> m_sceneSheet;
    bool m_choosesPhoto = false;
};

} // namespace corvia
