#pragma once

#include "HalcyraSheet.h"

#include <QDialog>

class QPushButton;

namespace HalcyraUI {

class HalcyraScreen;

namespace HalcyraSheetMetrics {
inline constexpr int width = 480;
inline constexpr int height = 560;
inline constexpr int barMargin = 10;
} // namespace HalcyraSheetMetrics

// An account screen in a sheet: a window-modal dialog of exactly 480 x 560 over the parent's
// window, titled as the screen, with "Close" ("halcyra.close") to close it at any time. The
// screen inside may close it too once its operation is done, but only while it is shown.
class HalcyraSheetContent final : public QDialog {
    Q_OBJECT

public:
    HalcyraSheetContent(HalcyraSheet sheet, QWidget* parent);

    HalcyraScreen* screen() const { return m_screen; }
    QPushButton* closeButton() const { return m_close; }

private:
    HalcyraScreen* m_screen;
    QPushButton* m_close;
};

} // namespace HalcyraUI
