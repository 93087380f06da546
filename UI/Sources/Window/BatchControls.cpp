/*
 * Builds the batch inspector's controls as one column of sections: template rows, background and
 * shadow, canvas shape and product size, the light sliders, and Apply with Reset Changes and a
 * footer. Every control writes through edit(), which reads the whole draft from the binding,
 * changes one field and sets it back. The binding's owner answers each set with showDraft(), which
 * pushes the draft into every control and recomputes the footer, Reset's visibility and Apply's
 * state. Changes are always measured against a default EditRecipe. The store's libraryChanged
 * signal rebuilds the template rows, and its isBusyChanged signal re-enables or disables the
 * buttons.
 */
#include "BatchControls.h"

#include "BackgroundFill.h"
#include "BackgroundSwatches.h"
#include "ButtonStyles.h"
#include "CanvasPresets.h"
#include "CustomSizeSheet.h"
#include "PhotoStore.h"
#include "RecipeFields.h"
#include "RecipeSlider.h"
#include "ShapePicker.h"
#include "SheetSection.h"
#include "SwatchLabel.h"
#include "UuidText.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace corvia {

namespace {

// The recipe keys the controls change, in the order the footer names them, with their names.
constexpr std::pair<const char*, const char*> namedKeys[] = {
    { "background", "background" },
    { "shadow", "shadow" },
    { "preset", "canvas" },
    { "canvas", "canvas" },
    { "scale", "product size" },
    { "exposure", "exposure" },
    { "saturation", "color" },
    { "warmth", "warmth" },
};

// The template's background as a small rounded tile, for its row's icon.
QIcon backgroundIcon(PhotoBackground background, const QPalette& palette, qreal devicePixelRatio)
{
    const int side = BatchControls::templateIconSide;
    // The pixmap holds side × ratio device pixels but paints in logical units, so at a ratio of 2
    // the 20-point tile is 40 pixels wide and stays sharp.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath corners;
    const QRectF area(0, 0, side, side);
    corners.addRoundedRect(area, BatchControls::templateIconRadius, BatchControls::templateIconRadius);
    // Clipping to the rounded square gives the background fill its rounded corners whatever shape
    // BackgroundFill paints.
    painter.setClipPath(corners);
    BackgroundFill::paint(painter, area, background, palette);
    // A faint edge, as the swatches have, so that a pale colour still shows on the form.
    painter.setClipping(false);
    QColor edge = palette.color(QPalette::WindowText);
    edge.setAlphaF(float(SwatchLabel::edgeOpacity));
    painter.setPen(QPen(edge, SwatchLabel::edgeWidth));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so insetting by half its width keeps the whole stroke inside
    // the tile; shrinking the radius by the same amount keeps the edge's corners concentric with
    // the clipped fill.
    const qreal inset = SwatchLabel::edgeWidth / 2;
    painter.drawRoundedRect(area.adjusted(inset, inset, -inset, -inset), BatchControls::templateIconRadius - inset,
        BatchControls::templateIconRadius - inset);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

// m_templates is created in the initialiser list and added first, so the template rows always head
// the column, above the sections built below.
BatchControls::BatchControls(PhotoStore& store, DraftBinding draft, qsizetype count,
    std::function<void(const RecipeChange&)> apply, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_draft(std::move(draft))
    , m_count(count)
    , m_applyChange(std::move(apply))
    , m_column(new QVBoxLayout(this))
    , m_templates(new SheetSection(QStringLiteral("Apply a template"), this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(sectionSpacing);
    m_column->addWidget(m_templates);

    // Read once to seed the swatches and the shape picker; each slider reads its own starting
    // value in addSlider.
    const EditRecipe initial = m_draft.get();

    auto* background = new SheetSection(QStringLiteral("Background"), this);
    // A swatch choice changes only the background field, so every other pending change in the
    // draft survives it.
    m_swatches = new BackgroundSwatches(initial.background,
        [this](PhotoBackground chosen) { edit([chosen](EditRecipe& recipe) { recipe.background = chosen; }); });
    background->addRow(m_swatches);
    m_shadow = addSlider(background, QStringLiteral("Shadow"), &EditRecipe::shadow, RecipeFields::shadow,
        QStringLiteral("shadow"), SliderReadout::percent(), std::nullopt);
    m_column->addWidget(background);

    auto* canvas = new SheetSection(QStringLiteral("Canvas"), this);
    m_shapes = new ShapePicker(initial.preset, [this](CanvasPreset preset) { choosePreset(preset); });
    canvas->addRow(m_shapes);
    m_scale = addSlider(canvas, QStringLiteral("Product size"), &EditRecipe::scale, RecipeFields::scale,
        QStringLiteral("scale"), SliderReadout::percent(), std::nullopt);
    m_column->addWidget(canvas);

    auto* light = new SheetSection(QStringLiteral("Light and color"), this);
    // Only the light sliders get a neutral value (0 for exposure and warmth, 1 for colour); shadow
    // and product size are built without one.
    m_exposure = addSlider(light, QStringLiteral("Exposure"), &EditRecipe::exposure, RecipeFields::exposure,
        QStringLiteral("exposure"), SliderReadout::change(0, 2), 0.0);
    m_saturation = addSlider(light, QStringLiteral("Color"), &EditRecipe::saturation, RecipeFields::saturation,
        QStringLiteral("saturation"), SliderReadout::change(1, 1), 1.0);
    m_warmth = addSlider(light, QStringLiteral("Warmth"), &EditRecipe::warmth, RecipeFields::warmth,
        QStringLiteral("warmth"), SliderReadout::change(0, 1), 0.0);
    m_column->addWidget(light);

    auto* applying = new SheetSection(QString(), this);
    m_apply = new QPushButton;
    m_apply->setObjectName(QStringLiteral("corvia.batch.apply"));
    InterfaceComponents::prominentGlassButton(m_apply, InterfaceComponents::ButtonPlacement::standalone);
    InterfaceComponents::setControlSize(m_apply, InterfaceComponents::ControlSize::large);
    m_apply->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (m_applyChange)
            m_applyChange(RecipeChange::changes(EditRecipe(), m_draft.get()));
    });
    applying->addRow(m_apply);
    m_reset = new QPushButton(QStringLiteral("Reset Changes"));
    m_reset->setObjectName(QStringLiteral("corvia.batch.reset"));
    m_reset->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Writing the default recipe goes through the binding like any edit, so the controls are
    // redrawn and Reset hides itself again.
    connect(m_reset, &QPushButton::clicked, this, [this] { m_draft.set(EditRecipe()); });
    applying->addRow(m_reset);
    m_footer = applying->footer();
    m_column->addWidget(applying);

    // Started from the draft's canvas each time it opens; a size set there lands once the sheet
    // has gone.
    m_sizeSheet = new CustomSizeSheet(
        this, [this] { return m_draft.get().canvas; }, [this](PixelSize size) { applyCustomSize(size); });

    connect(&store, &PhotoStore::libraryChanged, this, &BatchControls::showTemplates);
    connect(&store, &PhotoStore::isBusyChanged, this, &BatchControls::refreshButtons);
    // Template rows are built before showDraft(), whose refreshButtons() call then sets their
    // enabled state along with Apply's.
    showTemplates();
    showDraft();
}

BatchControls::~BatchControls() = default;

template <typename Field>
RecipeSlider* BatchControls::addSlider(SheetSection* section, const QString& title, double EditRecipe::*number,
    const Field& field, const QString& identifier, SliderReadout readout, std::optional<double> neutral)
{
    // No commit: the draft is only view state until Apply.
    auto* slider = new RecipeSlider(
        title, m_draft.get().*number, { field.minimum, field.maximum, field.step }, identifier, readout, neutral, {});
    // The pointer to member lets one lambda serve every numeric field; an edit writes just that
    // field of a fresh copy of the draft.
    connect(slider, &RecipeSlider::valueEdited, this,
        [this, number](double value) { edit([number, value](EditRecipe& recipe) { recipe.*number = value; }); });
    section->addRow(slider);
    return slider;
}

QSet<QString> BatchControls::changed() const
{
    // Compared with a default-constructed recipe, so a value set back to its default drops out of
    // the changed keys.
    return m_draft.get().changedFields(EditRecipe());
}

bool BatchControls::choosesSize() const
{
    return m_sizeSheet->isPresented();
}

// Each call is a full read, change and set, so two calls in a row cause two sets, and the
// binding's owner redraws the controls after each one.
void BatchControls::edit(const std::function<void(EditRecipe&)>& change)
{
    EditRecipe draft = m_draft.get();
    change(draft);
    m_draft.set(draft);
}

void BatchControls::choosePreset(CanvasPreset preset)
{
    // A preset with no fixed size yields no value here and opens the custom size sheet instead.
    const std::optional<PixelSize> size = canvasPresetSize(preset);
    if (!size) {
        // The draft stays as it is until a size is set in the sheet.
        m_sizeSheet->setPresented(true);
        return;
    }
    edit([preset, size](EditRecipe& recipe) {
        recipe.preset = preset;
        // Both fields change in one write, so a preset never reaches the draft without its
        // matching canvas size.
        recipe.canvas = *size;
    });
}

void BatchControls::applyCustomSize(const PixelSize& size)
{
    // The size first and then the label, as two writes, the way the editor's canvas tool does.
    edit([size](EditRecipe& recipe) { recipe.canvas = size; });
    // A separate write, so the draft briefly holds the new size under the old preset before the
    // label follows.
    edit([](EditRecipe& recipe) { recipe.preset = CanvasPreset::custom; });
}

void BatchControls::setCount(qsizetype count)
{
    // An unchanged count skips retitling the button.
    if (count == m_count)
        return;
    m_count = count;
    m_apply->setText(applyTitle(m_count));
}

void BatchControls::showDraft()
{
    const EditRecipe draft = m_draft.get();
    m_swatches->setSelection(draft.background);
    m_shapes->setSelection(draft.preset);
    m_shadow->setValue(draft.shadow);
    m_scale->setValue(draft.scale);
    m_exposure->setValue(draft.exposure);
    m_saturation->setValue(draft.saturation);
    m_warmth->setValue(draft.warmth);
    const QSet<QString> keys = changed();
    // Reset Changes is shown only while at least one field differs from the default recipe.
    m_reset->setVisible(!keys.isEmpty());
    m_footer->setText(footerText(keys));
    m_apply->setText(applyTitle(m_count));
    refreshButtons();
}

void BatchControls::refreshButtons()
{
    // A store that has been destroyed (the QPointer is null) counts as busy, so Apply and every
    // template row are disabled.
    const bool busy = !m_store || m_store->isBusy();
    // Apply also needs at least one change: with an empty diff it would carry nothing.
    m_apply->setEnabled(!busy && !changed().isEmpty());
    for (QPushButton* button : std::as_const(m_templateButtons))
        button->setEnabled(!busy);
}

void BatchControls::showTemplates()
{
    if (!m_store)
        return;
    const QList<PhotoTemplate>& templates = m_store->library().templates;
    // The section is there only while the library holds a template, from the first showing on.
    m_templates->setVisible(!templates.isEmpty());
    // A library change that leaves the templates equal keeps the existing buttons instead of
    // rebuilding them.
    if (templates == m_shownTemplates)
        return;
    m_shownTemplates = templates;
    // Deleting the old buttons also takes them out of the section's layout.
    qDeleteAll(m_templateButtons);
    m_templateButtons.clear();
    for (const PhotoTemplate& shown : templates) {
        auto* button = new QPushButton(shown.name);
        button->setObjectName(QStringLiteral("corvia.batch.template.") + Platform::uuidText(shown.id));
        // The icon is painted once, with the palette and pixel ratio of this moment, and is drawn
        // again only when the template list changes.
        button->setIcon(backgroundIcon(shown.recipe.background, palette(), devicePixelRatioF()));
        button->setIconSize(QSize(templateIconSide, templateIconSide));
        InterfaceComponents::glassButton(button, InterfaceComponents::ButtonPlacement::inlined);
        InterfaceComponents::clearTint(button);
        button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        // Only the id is captured, so a click never applies a stale copy of the template.
        const QUuid id = shown.id;
        connect(button, &QPushButton::clicked, this, [this, id] {
            // Looked up when clicked: a template deleted or changed since the row was drawn
            // applies as it is now, or not at all.
            if (!m_store || !m_applyChange)
                return;
            if (const std::optional<PhotoTemplate> current = m_store->photoTemplate(id))
                m_applyChange(RecipeChange::replace(current->recipe));
        });
        m_templates->addRow(button);
        m_templateButtons << button;
    }
    // New buttons start enabled, so this brings them in line with the store's busy state.
    refreshButtons();
}

QString BatchControls::names(const QSet<QString>& keys, const QLocale& locale)
{
    QStringList names;
    // Walking namedKeys rather than the set fixes the order. For the keys {"canvas", "preset",
    // "shadow"}, this yields "shadow" and then "canvas" once, which an English locale joins as
    // "shadow and canvas".
    for (const auto& [key, name] : namedKeys) {
        const QString shown = QString::fromLatin1(name);
        if (keys.contains(QString::fromLatin1(key)) && !names.contains(shown))
            names << shown;
    }
    return locale.createSeparatedList(names);
}

QString BatchControls::footerText(const QSet<QString>& keys, const QLocale& locale)
{
    if (keys.isEmpty())
        return QStringLiteral("Choose a template, or change a setting above.");
    // For the keys {"background"}, this reads "Changes background.".
    return tr("Changes %1.").arg(names(keys, locale));
}

QString BatchControls::applyTitle(qsizetype count)
{
    // Only exactly 1 takes the singular; 0 gives "Apply to 0 Photos".
    if (count == 1)
        return QStringLiteral("Apply to 1 Photo");
    return QStringLiteral("Apply to %1 Photos").arg(count);
}

} // namespace corvia
