/*
 * Builds the canvas tool's inspector around the shared editor session: a shape picker, the Product
 * size slider with a Center button beside it, and the custom size sheet. Dragging the slider
 * changes only the draft through setDraft, and the slider is handed a callback that commits.
 * Choosing a preset, applying a custom size and centring each set the draft and then commit at
 * once. The session's draftChanged signal drives showDraft, which mirrors the draft into the
 * controls.
 */
#include "CanvasInspector.h"

#include "CanvasPresets.h"
#include "CustomSizeSheet.h"
#include "DrawnIcon.h"
#include "EditorSession.h"
#include "RecipeFields.h"
#include "RecipeSlider.h"
#include "ShapePicker.h"
#include "TextStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvia {

namespace {

// Two bars of different lengths on one vertical centre line: the symbol for centring.
QIcon centeringIcon(const QPalette& palette, int glyphSize)
{
    // Drawn in the active window-text colour, with the disabled one for a disabled button.
    return drawnIcon(glyphSize, palette.color(QPalette::Active, QPalette::WindowText),
        palette.color(QPalette::Disabled, QPalette::WindowText), [](QPainter& painter, const QColor& ink, qreal unit) {
            painter.setPen(QPen(ink, 1.4 * unit, Qt::SolidLine, Qt::RoundCap));
            // The centre line is at x = 8 units; the bars span 2.5 to 13.5 and 4.5 to 11.5, both
            // centred on it.
            painter.drawLine(QPointF(8 * unit, 1 * unit), QPointF(8 * unit, 15 * unit));
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawRoundedRect(QRectF(2.5 * unit, 3.5 * unit, 11 * unit, 3.6 * unit), unit, unit);
            painter.drawRoundedRect(QRectF(4.5 * unit, 9 * unit, 7 * unit, 3.6 * unit), unit, unit);
        });
}

} // namespace

// m_session is declared first, so it is set before the picker and the slider read draft() in their
// initialisers; reordering the members would break this.
CanvasInspector::CanvasInspector(std::shared_ptr<EditorSession> session, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_shapes(new ShapePicker(
          m_session->draft().preset, [this](CanvasPreset preset) { choose(preset); }, this))
    , m_scale(new RecipeSlider(
          QStringLiteral("Product size"), m_session->draft().scale,
          { RecipeFields::scale.minimum, RecipeFields::scale.maximum, RecipeFields::scale.step },
          QStringLiteral("scale"), SliderReadout::percent(), std::nullopt, [this] { m_session->commit(); }, this))
    , m_center(new QToolButton(this))
    , m_sizeSheet(new CustomSizeSheet(
          this, [this] { return m_session->draft().canvas; }, [this](PixelSize size) { applyCustomSize(size); }))
{
    m_center->setObjectName(QStringLiteral("corvia.canvas.center"));
    m_center->setText(QStringLiteral("Center"));
    m_center->setToolTip(QStringLiteral("Center"));
    m_center->setAccessibleName(QStringLiteral("Center"));
    m_center->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_center->setAutoRaise(true);
    m_center->setFixedSize(centerSide, centerSide);
    const int glyph = InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::title3).pixelSize() + 3;
    m_center->setIconSize(QSize(glyph, glyph));
    m_center->setIcon(centeringIcon(palette(), glyph));
    connect(m_center, &QToolButton::clicked, this, &CanvasInspector::center);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(sliderRowSpacing);
    // The right margin sits only after the Center button; both widgets align to the row's bottom.
    sizeRow->setContentsMargins(0, 0, centerTrailingPadding, 0);
    sizeRow->addWidget(m_scale, 1, Qt::AlignBottom);
    sizeRow->addWidget(m_center, 0, Qt::AlignBottom);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(rowSpacing);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_shapes);
    column->addLayout(sizeRow);
    column->addStretch(1);

    // Only the draft changes here; committing is left to the slider's callback.
    connect(m_scale, &RecipeSlider::valueEdited, this, [this](double value) {
        EditRecipe draft = m_session->draft();
        draft.scale = value;
        m_session->setDraft(draft);
    });
    // Mirrors the sheet being shown, so choosesSize reports it.
    connect(
        m_sizeSheet, &CustomSizeSheet::presentedChanged, this, [this](bool presented) { m_choosesSize = presented; });
    connect(m_session.get(), &EditorSession::draftChanged, this, &CanvasInspector::showDraft);
    showDraft();
}

CanvasInspector::~CanvasInspector() = default;

void CanvasInspector::showDraft()
{
    const EditRecipe& draft = m_session->draft();
    m_shapes->setSelection(draft.preset);
    m_scale->setValue(draft.scale);
    // Exactly centred: any other position, however close, can still be centred.
    m_center->setEnabled(draft.position != PhotoPoint::center());
}

void CanvasInspector::choose(CanvasPreset preset)
{
    const std::optional<PixelSize> canvas = canvasPresetSize(preset);
    // A preset with no fixed size opens the sheet instead of changing the draft.
    if (!canvas) {
        // The draft stays as it is: Custom is selected only once a typed size has been applied.
        m_sizeSheet->setPresented(true);
        return;
    }
    EditRecipe draft = m_session->draft();
    draft.preset = preset;
    draft.canvas = *canvas;
    m_session->setDraft(draft);
    // A preset applies at once: the draft takes the preset and its size, then is committed.
    m_session->commit();
}

void CanvasInspector::applyCustomSize(PixelSize size)
{
    // Taken as typed: the store's validation refuses a size it cannot make, with its message.
    EditRecipe draft = m_session->draft();
    draft.canvas = size;
    m_session->setDraft(draft);
    // Read back after the first setDraft, so the preset is set on the draft as the session now
    // holds it, not on the local copy.
    draft = m_session->draft();
    draft.preset = CanvasPreset::custom;
    m_session->setDraft(draft);
    m_session->commit();
}

void CanvasInspector::center()
{
    // Centring is one finished action, so it commits at once.
    EditRecipe draft = m_session->draft();
    draft.position = PhotoPoint::center();
    m_session->setDraft(draft);
    m_session->commit();
}

} // namespace corvia
