#pragma once

#include "FeedbackForm.h"
#include "FeedbackReport.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace SkerrowUI {

namespace FeedbackWindowMetrics {
inline constexpr QSize contentSize { 520, 480 };
inline constexpr QSize minimumContentSize { 440, 440 };
} // namespace FeedbackWindowMetrics

// The one feedback window of the process. It is made on the first show and kept for every
// later report: showing it while it is on screen (or minimised) only brings it forward with
// the report it holds; showing it after it closed starts a new, empty report. Closing a report
// that holds unsent input asks first, and a report that is being saved cannot be closed away
// (its window closes itself once the save is done, or shows why it failed).
class FeedbackWindow : public QWidget {
    Q_OBJECT
public:
    using ReportFactory = std::function<std::shared_ptr<FeedbackReport>()>;

    // The window, null until the first show.
    static FeedbackWindow* shared();
    // QWidget's own show stays reachable beside the two below.
    using QWidget::show;
    // Opens the window for a report from `source`, sent through the running diagnostics service
    // (none runs: the report cannot be sent), centred over the application's main window.
    static void show(FeedbackReport::Source source);
    // Opens or focuses the window; `report` is called only when a new report is needed.
    static void show(QWidget* over, const ReportFactory& report);
    // The application's main window as the window sees it: the active window unless that is
    // the feedback window itself. Hosts may point it elsewhere.
    static void setMainWindowProvider(std::function<QWidget*()> provider);

    // Where a window with frame size `frame` goes over a parent whose frame is `parent`, kept in
    // `available` (the screen's available geometry, none without a screen). When the window
    // does not fit, its right and top edges line up with the available area.
    static QRect placement(QSize frame, const QRect& parent, const std::optional<QRect>& available);

    const std::shared_ptr<FeedbackReport>& report() const { return m_report; }
    FeedbackForm* form() const { return m_form; }
    // The hidden label whose alert event carries announcements to screen readers.
    QLabel* announcer() const { return m_announcer; }

Q_SIGNALS:
    // After an announcement was posted (the sent thanks).
    void announced(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    FeedbackWindow();

    void reset(std::shared_ptr<FeedbackReport> report);
    void present(QWidget* over);
    void bringForward();
    void finish(const std::shared_ptr<FeedbackReport>& report, FeedbackFormOutcome outcome);
    bool shouldClose();
    void announce(const QString& text);

    std::shared_ptr<FeedbackReport> m_report;
    bool m_closingConfirmed = false;
    QPointer<FeedbackForm> m_form;
    QVBoxLayout* m_content = nullptr;
    QLabel* m_announcer = nullptr;
};

} // namespace SkerrowUI
