#pragma once

#include <QDialog>
#include <QUrl>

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
// it closes it when the sign-in ends. When no browser opened the page, the panel says so and
// offers the page's link to copy; it keeps waiting for the redirect all the same.
class WebSignInWaitingPanel final : public QDialog {
    Q_OBJECT

public:
    explicit WebSignInWaitingPanel(QWidget* window);

    // No browser opened `link`: say so, and offer to copy it.
    void showBrowserFailed(const QUrl& link);
    bool showsBrowserFailed() const { return !m_link.isEmpty(); }
    // Puts the page's link on the clipboard.
    void copyLink();

    QLabel* headingLabel() const { return m_heading; }
    QLabel* detailLabel() const { return m_detail; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void cancelled();

private:
    QWidget* m_spinner;
    QWidget* m_warning;
    QLabel* m_heading;
    QLabel* m_detail;
    QPushButton* m_copy;
    QPushButton* m_cancel;
    QUrl m_link;
};

} // namespace HalcyraUI
