#pragma once

#include "Adjustment.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace corvia {

class ChoiceRow;
class EditorSession;
class RecipeSlider;
class SwatchLabel;

// The adjust tool's inspector: a row with one choice per adjustment and Reset, and one slider
// for the chosen adjustment. A choice marks its adjustment when the draft holds anything but the
// neutral value; choosing only swaps the slider, which is made afresh for each adjustment so
// that no drag carries over. The slider writes the draft while it moves and commits when let go;
// Reset puts all five back to neutral and commits once. Everything shown is read from the draft,
// so a change made elsewhere (an undo, a rebase after a step) shows at once.
class AdjustInspector : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowSpacing = 10;
    static constexpr double minimumChoiceWidth = 80;
    static constexpr double choiceSpacing = 6;
    // The glyphs of 18-point (adjustments) and 17-point (Reset) medium symbols.
    static constexpr qreal adjustmentSymbolSide = 21;
    static constexpr qreal resetSymbolSide = 20;

    static QString changedValue() { return QStringLiteral("Changed"); }

    explicit AdjustInspector(std::shared_ptr<EditorSession> session, QWidget* parent = nullptr);
    ~AdjustInspector() override;

    // The adjustment whose slider is shown; exposure in a new inspector.
    Adjustment selected() const { return m_selected; }
    // What clicking an adjustment's choice does.
    void select(Adjustment adjustment);

    ChoiceRow* choiceRow() const { return m_row; }
    SwatchLabel* choice(Adjustment adjustment) const;
    SwatchLabel* resetButton() const { return m_reset; }
    RecipeSlider* slider() const { return m_slider; }

private:
    void reset();
    // Replaces the slider with a fresh one for the selected adjustment.
    void makeSlider();
    // Shows the draft as it is now.
    void showDraft();

    std::shared_ptr<EditorSession> m_session;
    Adjustment m_selected = Adjustment::exposure;
    ChoiceRow* m_row;
    QList<SwatchLabel*> m_choices;
    SwatchLabel* m_reset;
    QPointer<RecipeSlider> m_slider;
};

} // namespace corvia
