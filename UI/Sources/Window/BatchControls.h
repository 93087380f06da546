#pragma once

#include "CanvasPreset.h"
#include "EditRecipe.h"
#include "PhotoBackground.h"
#include "PhotoTemplate.h"
#include "RecipeChange.h"
#include "SliderReadout.h"

#include <QList>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace corvia {

class BackgroundSwatches;
class CustomSizeSheet;
class PhotoStore;
class RecipeSlider;
class SheetSection;
class ShapePicker;

// The batch inspector's controls over a draft recipe: a row per saved template that applies it
// whole, the background and shadow, the canvas shape and product size, the light and colour
// sliders, and the Apply button that carries the draft's changes onto every selected photo.
//
// The draft belongs to the batch inspector; the controls read it and write it through `draft`
// and are told to show it again through showDraft(). Only the fields in which the draft differs
// from the default recipe count as changes: they decide the footer, whether Apply and Reset
// Changes are offered, and what Apply carries. So choosing a default value (the original
// background, the square shape, no shadow) never resets photos that differ; a custom size of
// exactly 2048 × 2048 changes only the shape's label.
class BatchControls : public QWidget {
    Q_OBJECT

public:
    // A two-way binding of the batch inspector's draft.
    struct DraftBinding {
        std::function<EditRecipe()> get;
        std::function<void(const EditRecipe&)> set;
    };

    static constexpr int templateIconSide = 20;
    static constexpr qreal templateIconRadius = 5;
    static constexpr int sectionSpacing = 16;

    // `apply` hands a change to the batch inspector, which applies it to the selected photos.
    BatchControls(PhotoStore& store, DraftBinding draft, qsizetype count,
        std::function<void(const RecipeChange&)> apply, QWidget* parent = nullptr);
    ~BatchControls() override;

    // The recipe keys in which the draft differs from the default recipe.
    QSet<QString> changed() const;
    // Shows the draft as it is now: after the batch inspector changed it.
    void showDraft();
    void setCount(qsizetype count);

    // The names of the changed keys in a fixed order, each once ("preset" and "canvas" are both
    // "canvas"), joined as the locale joins a list: "background, shadow, and canvas" in English.
    // Keys without a name add nothing.
    static QString names(const QSet<QString>& keys, const QLocale& locale = QLocale());
    // The apply section's footer for the changed keys.
    static QString footerText(const QSet<QString>& keys, const QLocale& locale = QLocale());
    // "Apply to 1 Photo", "Apply to 3 Photos".
    static QString applyTitle(qsizetype count);

    // The custom size sheet is up.
    bool choosesSize() const;

    SheetSection* templatesSection() const { return m_templates; }
    // The template rows, in the library's order.
    QList<QPushButton*> templateButtons() const { return m_templateButtons; }
    BackgroundSwatches* swatches() const { return m_swatches; }
    ShapePicker* shapePicker() const { return m_shapes; }
    RecipeSlider* shadowSlider() const { return m_shadow; }
    RecipeSlider* scaleSlider() const { return m_scale; }
    RecipeSlider* exposureSlider() const { return m_exposure; }
    RecipeSlider* saturationSlider() const { return m_saturation; }
    RecipeSlider* warmthSlider() const { return m_warmth; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* resetButton() const { return m_reset; }
    QLabel* footer() const { return m_footer; }
    CustomSizeSheet* sizeSheet() const { return m_sizeSheet; }

private:
    // A slider bound to one number of the draft, its range and step those of the recipe field.
    template <typename Field>
    RecipeSlider* addSlider(SheetSection* section, const QString& title, double EditRecipe::*number, const Field& field,
        const QString& identifier, SliderReadout readout, std::optional<double> neutral);
    void edit(const std::function<void(EditRecipe&)>& change);
    void choosePreset(CanvasPreset preset);
    void applyCustomSize(const PixelSize& size);
    void showTemplates();
    void refreshButtons();

    QPointer<PhotoStore> m_store;
    DraftBinding m_draft;
    qsizetype m_count;
    std::function<void(const RecipeChange&)> m_applyChange;
    QVBoxLayout* m_column;
    SheetSection* m_templates;
    QList<PhotoTemplate> m_shownTemplates;
    QList<QPushButton*> m_templateButtons;
    BackgroundSwatches* m_swatches = nullptr;
    ShapePicker* m_shapes = nullptr;
    RecipeSlider* m_shadow = nullptr;
    RecipeSlider* m_scale = nullptr;
    RecipeSlider* m_exposure = nullptr;
    RecipeSlider* m_saturation = nullptr;
    RecipeSlider* m_warmth = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_reset = nullptr;
    QLabel* m_footer = nullptr;
    CustomSizeSheet* m_sizeSheet = nullptr;
};

} // namespace corvia
