/*
 * Builds the adjust tool's inspector and keeps it in step with the session's draft. The
 * constructor lays out one row with a choice per adjustment and Reset, then the slider, then a
 * stretch. The slider must exist before showDraft first runs, because showDraft writes its value.
 * Choosing goes through select, which rebuilds the slider through makeSlider. A slider move
 * rewrites one field of a copy of the draft and hands it back with setDraft, and letting go
 * commits. showDraft runs on every draftChanged and repaints the marks, enables or disables Reset
 * and moves the slider.
 */
#include "AdjustInspector.h"

#include "BackgroundFill.h"
#include "ChoiceGrid.h"
#include "EditorSession.h"
#include "InspectorSymbols.h"
#include "RecipeSlider.h"
#include "SensoryFeedback.h"
#include "SwatchLabel.h"
#include "TextStyle.h"

#include <QPainter>
#include <QVBoxLayout>

namespace corvia {

namespace {

// A symbol on the faint plate of the choices.
void paintSymbolPlate(
    QPainter& painter, const QRectF& box, const QPalette& palette, const QString& symbol, const QColor& ink, qreal side)
{
    QColor plate = palette.color(QPalette::WindowText);
    plate.setAlphaF(BackgroundFill::plateOpacity);
    // The window fill first makes the box opaque, so the 0.1-opacity plate over it looks the same
    // whatever the row is drawn on.
    painter.fillRect(box, palette.color(QPalette::Window));
    painter.fillRect(box, plate);
    // The symbol is a square of side `side` centred in the box, and the window colour is passed as
    // its second colour.
    InspectorSymbols::paint(painter, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), symbol,
        ink, palette.color(QPalette::Window));
}

} // namespace

AdjustInspector::AdjustInspector(std::shared_ptr<EditorSession> session, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_row(new ChoiceRow(minimumChoiceWidth, choiceSpacing, this))
    , m_reset(nullptr)
{
    m_row->setObjectName(QStringLiteral("corvia.adjustments"));
    // m_choices is filled in the order allCases yields, and choice() looks a choice up by the
    // adjustment's number, so the two orders must agree.
    for (const Adjustment adjustment : Platform::allCases<Adjustment>()) {
        auto* choice = new SwatchLabel(
            adjustmentTitle(adjustment), adjustment == m_selected,
            [this, adjustment](QPainter& painter, const QRectF& box) {
                const QPalette& colors = palette();
                // The mark is read at paint time, so a choice shows it once showDraft calls update
                // after the draft changes.
                const QColor ink = isAdjusted(m_session->draft(), adjustment) ? InterfaceComponents::tintColor(colors)
                                                                              : colors.color(QPalette::WindowText);
                paintSymbolPlate(painter, box, colors, adjustmentSymbol(adjustment), ink, adjustmentSymbolSide);
            },
            m_row);
        choice->setObjectName(QStringLiteral("corvia.adjust.") + Platform::toString(adjustment));
        connect(choice, &QAbstractButton::clicked, this, [this, adjustment] { select(adjustment); });
        m_choices.append(choice);
        m_row->addChoice(choice);
    }
    // m_reset is still null while this lambda is built; the lambda only runs at paint time, after
    // the assignment.
    m_reset = new SwatchLabel(
        QStringLiteral("Reset"), false,
        [this](QPainter& painter, const QRectF& box) {
            const QPalette& colors = palette();
            paintSymbolPlate(painter, box, colors, QStringLiteral("arrow.counterclockwise"),
                colors.color(m_reset->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText),
                resetSymbolSide);
        },
        m_row);
    m_reset->setObjectName(QStringLiteral("corvia.adjust.reset"));
    m_reset->setAccessibleName(QStringLiteral("Reset adjustments"));
    connect(m_reset, &QAbstractButton::clicked, this, &AdjustInspector::reset);
    m_row->addChoice(m_reset);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(rowSpacing);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_row);
    column->addStretch(1);

    // This must come after the stretch is added, since makeSlider inserts at index 1, and before
    // showDraft, which dereferences m_slider.
    makeSlider();
    connect(m_session.get(), &EditorSession::draftChanged, this, &AdjustInspector::showDraft);
    showDraft();
}

AdjustInspector::~AdjustInspector() = default;

SwatchLabel* AdjustInspector::choice(Adjustment adjustment) const
{
    // QList::value gives null for an index outside the list rather than failing.
    return m_choices.value(static_cast<int>(adjustment));
}

void AdjustInspector::select(Adjustment adjustment)
{
    // Choosing the shown adjustment again does nothing: there is no feedback and no new slider, so
    // a drag in progress is kept.
    if (adjustment == m_selected)
        return;
    m_selected = adjustment;
    for (const Adjustment each : Platform::allCases<Adjustment>())
        choice(each)->setSelected(each == adjustment);
    InterfaceComponents::SensoryFeedback::current().selectionChanged();
    makeSlider();
}

void AdjustInspector::makeSlider()
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (m_slider) {
        // Its own signals may still be on the stack; it goes once they are done.
        column->removeWidget(m_slider);
        m_slider->hide();
        m_slider->deleteLater();
    }
    const Adjustment adjustment = m_selected;
    // The slider starts at the draft's current value, and its release callback commits whatever
    // the drags wrote into the draft.
    m_slider = new RecipeSlider(
        adjustmentTitle(adjustment), adjustmentValue(m_session->draft(), adjustment), adjustmentRange(adjustment),
        Platform::toString(adjustment), adjustmentReadout(adjustment), adjustmentNeutral(adjustment),
        [this] { m_session->commit(); }, this);
    // adjustment is captured by value, so a slider that lingers until deleteLater only ever writes
    // its own field.
    connect(m_slider, &RecipeSlider::valueEdited, this, [this, adjustment](double value) {
        // Copying the whole draft and setting one field leaves the other adjustments as they are.
        EditRecipe draft = m_session->draft();
        setAdjustmentValue(draft, adjustment, value);
        m_session->setDraft(draft);
    });
    // Below the choices, above the stretch.
    column->insertWidget(1, m_slider);
}

void AdjustInspector::showDraft()
{
    const EditRecipe& draft = m_session->draft();
    bool anyAdjusted = false;
    for (const Adjustment adjustment : Platform::allCases<Adjustment>()) {
        const bool adjusted = isAdjusted(draft, adjustment);
        anyAdjusted = anyAdjusted || adjusted;
        SwatchLabel* shown = choice(adjustment);
        // A screen reader hears "Changed" for an adjusted choice and nothing otherwise.
        shown->setAccessibleDescription(adjusted ? changedValue() : QString());
        shown->update();
    }
    // Reset is enabled only while at least one adjustment is away from neutral, and the reset
    // symbol's ink follows this state at the next paint.
    m_reset->setEnabled(anyAdjusted);
    m_reset->update();
    m_slider->setValue(adjustmentValue(draft, m_selected));
}

void AdjustInspector::reset()
{
    EditRecipe draft = m_session->draft();
    // Every field is put back in the one copy, so the session gets a single setDraft and a single
    // commit rather than one per adjustment.
    for (const Adjustment adjustment : Platform::allCases<Adjustment>())
        setAdjustmentValue(draft, adjustment, adjustmentNeutral(adjustment));
    m_session->setDraft(draft);
    m_session->commit();
}

} // namespace corvia
