#pragma once

#include "ChoiceGrid.h"
#include "PhotoBackground.h"

#include <QList>

#include <functional>

namespace corvia {

class SwatchLabel;

// The row of background swatches: one for each plain background (original, transparent and the
// colours, in their fixed order), then the owner's extra swatches. Clicking a colour calls
// `choose` with its background and changes nothing else; the owner shows its choice through
// setSelection, which plays the selection feedback when the selected background changes. The
// library's batch controls show the same row.
class BackgroundSwatches : public ChoiceRow {
    Q_OBJECT

public:
    static constexpr double minimumSwatchWidth = 80;
    static constexpr double swatchSpacing = 6;

    // The extras are placed after the colours in the same row and owned by it from then on.
    BackgroundSwatches(PhotoBackground selection, std::function<void(PhotoBackground)> choose,
        const QList<QWidget*>& extras = {}, QWidget* parent = nullptr);

    PhotoBackground selection() const { return m_selection; }
    void setSelection(PhotoBackground selection);

    // The swatch of a plain background; null for `image`, which has none among the colours.
    SwatchLabel* swatch(PhotoBackground background) const;

private:
    PhotoBackground m_selection;
    std::function<void(PhotoBackground)> m_choose;
    QList<SwatchLabel*> m_swatches;
};

} // namespace corvia
