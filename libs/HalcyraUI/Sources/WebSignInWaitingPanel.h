#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace HalcyraUI {

namespace WebSignInWaitingPanelMetrics {
inline constexpr int width = 340;
inline constexpr int padding = 20;
inline constexpr int spacing = 10;
inline constexpr int spinnerSide = 24;
} // namespace WebSignInWaitingPanelMetrics

// The panel a web sign-in shows over its window while the user signs in in the browser. It is
// window-modal, so the form behind it cannot start a second sign-in meanwhile; Cancel, Escape
// and closing it all end the sign-in as a cancellation (cancelled()). The session that opened
// it closes it when the sign-in ends.
class WebSignInWaitingPanel final : public QDialog {
    Q_OBJECT

public:
    explicit WebSignInWaitingPanel(QWidget* window);

    QLabel* headingLabel() const { return m_heading; }
    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void cancelled();

private:
    QLabel* m_heading;
    QPushButton* m_cancel;
};

} // namespace HalcyraUI
