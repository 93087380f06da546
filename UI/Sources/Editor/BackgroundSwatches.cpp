/*
 * Builds the row of colour swatches, one per entry of photoBackgroundColors, followed by any extra
 * widgets given. Clicks only call the choose callback; the selection changes only through
 * setSelection, which the owner calls when its draft changes. m_swatches keeps the order of
 * photoBackgroundColors, and setSelection and swatch rely on that order to map an index back to a
 * background.
 */
#include "BackgroundSwatches.h"

#include "BackgroundFill.h"
#include "RawValueEnum.h"
#include "SensoryFeedback.h"
#include "SwatchLabel.h"

#include <QPointer>

#include <memory>

namespace corvia {

BackgroundSwatches::BackgroundSwatches(PhotoBackground selection, std::function<void(PhotoBackground)> choose,
    const QList<QWidget*>& extras, QWidget* parent)
    : ChoiceRow(minimumSwatchWidth, swatchSpacing, parent)
    , m_selection(selection)
    , m_choose(std::move(choose))
{
    setObjectName(QStringLiteral("corvia.backgrounds"));
    for (const PhotoBackground background : photoBackgroundColors) {
        // The fill is made before its swatch exists, yet paints in the swatch's own palette.
        auto owner = std::make_shared<QPointer<QWidget>>();
        auto* swatch = new SwatchLabel(
            photoBackgroundTitle(background), background == selection,
            [owner, background](QPainter& painter, const QRectF& box) {
                // Until owner is filled, or once the swatch is gone, the fill paints with a
                // default palette.
                BackgroundFill::paint(painter, box, background, *owner ? (*owner)->palette() : QPalette());
            },
            this);
        *owner = swatch;
        swatch->setObjectName(QStringLiteral("corvia.background.") + Platform::toString(background));
        connect(swatch, &QAbstractButton::clicked, this, [this, background] {
            // With an empty callback, clicks do nothing.
            if (m_choose)
                m_choose(background);
        });
        m_swatches.append(swatch);
        addChoice(swatch);
    }
    // Extras are not in m_swatches, so setSelection never selects or clears them.
    for (QWidget* extra : extras)
        addChoice(extra);
}

void BackgroundSwatches::setSelection(PhotoBackground selection)
{
    // The same selection returns without feedback, so feedback comes only when the background
    // really changes.
    if (selection == m_selection)
        return;
    m_selection = selection;
    for (qsizetype index = 0; index < m_swatches.size(); ++index)
        m_swatches[index]->setSelected(photoBackgroundColors[size_t(index)] == selection);
    InterfaceComponents::SensoryFeedback::current().selectionChanged();
}

SwatchLabel* BackgroundSwatches::swatch(PhotoBackground background) const
{
    for (qsizetype index = 0; index < m_swatches.size(); ++index) {
        if (photoBackgroundColors[size_t(index)] == background)
            return m_swatches[index];
    }
    // A background with no colour swatch gives null.
    return nullptr;
}

} // namespace corvia
