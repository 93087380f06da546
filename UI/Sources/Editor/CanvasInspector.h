#pragma once

#include "CanvasPreset.h"
#include "PixelSize.h"

#include <QWidget>

#include <memory>

class QToolButton;

namespace corvia {

class CustomSizeSheet;
class EditorSession;
class RecipeSlider;
class ShapePicker;

// The canvas tool's inspector: the canvas shape (a preset, or a size typed in the custom size
// sheet), the product's size on it and a button that centres the product. Every control changes
// the session's draft and then asks the session to commit it, once per finished interaction.
class CanvasInspector : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowSpacing = 10;
    static constexpr int centerSide = 44;
    static constexpr int centerTrailingPadding = 12;
    static constexpr int sliderRowSpacing = 4;

    explicit CanvasInspector(std::shared_ptr<EditorSession> session, QWidget* parent = nullptr);
    ~CanvasInspector() override;

    // The custom size sheet is shown.
    bool choosesSize() const { return m_choosesSize; }

    ShapePicker* shapePicker() const { return m_shapes; }
    RecipeSlider* scaleSlider() const { return m_scale; }
    QToolButton* centerButton() const { return m_center; }
    CustomSizeSheet* sizeSheet() const { return m_sizeSheet; }

private:
    void choose(CanvasPreset preset);
    void applyCustomSize(PixelSize size);
    void center();
    // Shows the draft as it is now.
    void showDraft();

    std::shared_ptr<EditorSession> m_session;
    ShapePicker* m_shapes;
    RecipeSlider* m_scale;
    QToolButton* m_center;
    CustomSizeSheet* m_sizeSheet;
    bool m_choosesSize = false;
};

} // namespace corvia
