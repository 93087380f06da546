#pragma once

#include "BrushStroke.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;

namespace corvia {

class PhotoWindowBinding;
class RecipeSlider;

// The inspector of the two brush tools. The brush size (both tools) and, for the edges tool,
// whether the brush erases or restores live in the window's state, not in the photo's recipe:
// the controls write that state directly and neither saves nor queues anything. Only "Remove
// Plain Backdrop" acts on the photo, through the action its owner passes in.
class BrushInspector : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowSpacing = 10;
    static constexpr int horizontalPadding = 16;
    static constexpr int removeMinimumHeight = 44;
    static constexpr double minimumRadius = 0.005;
    static constexpr double maximumRadius = 0.15;
    static constexpr double radiusStep = 0.005;

    static QString healingHint()
    {
        return QStringLiteral("Brush over a small distraction to fill it from its surroundings.");
    }
    static QString removeTitle() { return QStringLiteral("Remove Plain Backdrop"); }
    static QString removeHint()
    {
        return QStringLiteral("For a product on one solid color. Details inside the product stay.");
    }

    // `heals` for the retouch tool (its brush always heals, so it has no mode picker and no
    // Remove Plain Backdrop), else the edges tool. `window` outlives the inspector in use; the
    // inspector only reads it once it is gone.
    BrushInspector(
        bool heals, PhotoWindowBinding& window, std::function<void()> removePlainBackdrop, QWidget* parent = nullptr);
    ~BrushInspector() override;

    bool heals() const { return m_heals; }
    // None with the retouch tool.
    QWidget* modePicker() const { return m_modePicker; }
    QButtonGroup* modeGroup() const { return m_modes; }
    QAbstractButton* eraseButton() const;
    QAbstractButton* restoreButton() const;
    RecipeSlider* sizeSlider() const { return m_size; }
    // The healing hint with the retouch tool, else none.
    QLabel* hintLabel() const { return m_hint; }
    // Remove Plain Backdrop with the edges tool, else none.
    QPushButton* removeButton() const { return m_remove; }

private:
    void showState();

    bool m_heals;
    QPointer<PhotoWindowBinding> m_window;
    std::function<void()> m_removePlainBackdrop;
    QWidget* m_modePicker = nullptr;
    QButtonGroup* m_modes = nullptr;
    RecipeSlider* m_size;
    QLabel* m_hint = nullptr;
    QPushButton* m_remove = nullptr;
};

} // namespace corvia
