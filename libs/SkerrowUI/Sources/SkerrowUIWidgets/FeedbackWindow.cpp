#include "FeedbackWindow.h"

#include "FeedbackCopy.h"
#include "FeedbackPreparation.h"
#include "Skerrow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace SkerrowUI {

namespace {

QPointer<FeedbackWindow>& sharedWindow()
{
    static QPointer<FeedbackWindow> window;
    return window;
}

std::function<QWidget*()>& mainWindowProvider()
{
    static std::function<QWidget*()> provider = [] { return QApplication::activeWindow(); };
    return provider;
}

// Qt reads a top-level widget that is neither a dialog nor a main window as a nameless filler;
// a screen reader should meet this window as a window, named by its title, as it meets the
// application's others. QAccessibleWidget names a window by its title.
QAccessibleInterface* windowInterface(const QString&, QObject* object)
{
    if (auto* window = qobject_cast<FeedbackWindow*>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

} // namespace

FeedbackWindow* FeedbackWindow::shared()
{
    return sharedWindow();
}

void FeedbackWindow::setMainWindowProvider(std::function<QWidget*()> provider)
{
    mainWindowProvider() = std::move(provider);
}

void FeedbackWindow::show(FeedbackReport::Source source)
{
    show(mainWindowProvider() ? mainWindowProvider()() : nullptr, [source] {
        const std::shared_ptr<SkerrowKit::Skerrow> service = SkerrowKit::Skerrow::shared();
        return FeedbackReport::create(source, service ? service->consent() : false,
            FeedbackReport::skerrowSubmit(service), FeedbackMedia::prepare);
    });
}

void FeedbackWindow::show(QWidget* over, const ReportFactory& report)
{
    QPointer<FeedbackWindow>& window = sharedWindow();
    // Open (minimised counts): the report on screen, with its source and its input, stays.
    if (window && window->m_report && (window->isVisible() || window->isMinimized())) {
        window->bringForward();
        return;
    }
    if (!window)
        window = new FeedbackWindow();
    window->reset(report());
    window->present(over);
}

QRect FeedbackWindow::placement(QSize frame, const QRect& parent, const std::optional<QRect>& available)
{
    int x = parent.x() + (parent.width() - frame.width()) / 2;
    int y = parent.y() + (parent.height() - frame.height()) / 2;
    if (available) {
        const QRect& area = *available;
        // The later clamp wins: the right edge over the left, and (y pointing down) the top
        // edge over the bottom.
        x = std::max(x, area.x());
        x = std::min(x, area.x() + area.width() - frame.width());
        y = std::min(y, area.y() + area.height() - frame.height());
        y = std::max(y, area.y());
    }
    return QRect(QPoint(x, y), frame);
}

FeedbackWindow::FeedbackWindow()
    : QWidget(nullptr, Qt::Window)
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(windowInterface); });
    setObjectName(QStringLiteral("skerrow.feedback.window"));
    setWindowTitle(FeedbackCopy::windowTitle());
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_content = new QVBoxLayout(this);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    // Announcements go out as alert events on this label; it is never shown.
    m_announcer = new QLabel(this);
    m_announcer->setObjectName(QStringLiteral("skerrow.feedback.announcement"));
    m_announcer->hide();
}

void FeedbackWindow::reset(std::shared_ptr<FeedbackReport> report)
{
    if (m_form) {
        m_form->hide();
        m_form->deleteLater();
    }
    m_report = std::move(report);
    m_closingConfirmed = false;
    // The form's outcome names the report it belongs to: a send that ends after its window was
    // closed (and perhaps reopened on a new report) must not close the report now shown.
    m_form = new FeedbackForm(
        m_report,
        [window = QPointer<FeedbackWindow>(this), owner = std::weak_ptr<FeedbackReport>(m_report)](
            FeedbackFormOutcome outcome) {
            const std::shared_ptr<FeedbackReport> report = owner.lock();
            if (window && report)
                window->finish(report, outcome);
        },
        this);
    m_content->addWidget(m_form);
    setMinimumSize(FeedbackWindowMetrics::minimumContentSize);
    resize(FeedbackWindowMetrics::contentSize);
}

void FeedbackWindow::present(QWidget* over)
{
    // The frame as the window system drew it last time; nothing before the first show.
    const QSize margins = frameGeometry().size() - geometry().size();
    const QSize frame = FeedbackWindowMetrics::contentSize + margins;
    resize(FeedbackWindowMetrics::contentSize);
    if (over && over != this && over->isVisible()) {
        QScreen* screen = over->screen() ? over->screen() : QGuiApplication::primaryScreen();
        const std::optional<QRect> available
            = screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;
        move(placement(frame, over->frameGeometry(), available).topLeft());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
    }
    bringForward();
}

void FeedbackWindow::bringForward()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (isMinimized() || !isVisible())
        showNormal();
    raise();
    activateWindow();
}

void FeedbackWindow::finish(const std::shared_ptr<FeedbackReport>& report, FeedbackFormOutcome outcome)
{
    if (report != m_report)
        return;
    m_closingConfirmed = true;
    close();
    if (outcome == FeedbackFormOutcome::sent)
        announce(FeedbackCopy::sent());
}

bool FeedbackWindow::shouldClose()
{
    if (m_closingConfirmed || !m_report)
        return true;
    // The save is local and short; closing now would drop the report and hide a failure.
    if (m_report->stage() == FeedbackReport::Stage::sending)
        return false;
    if (!m_report->hasChanges() || m_report->stage() == FeedbackReport::Stage::sent)
        return true;
    m_report->setConfirmingDiscard(true);
    return false;
}

void FeedbackWindow::closeEvent(QCloseEvent* event)
{
    if (!shouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // The form goes later: this may run inside one of its own button handlers.
    if (m_form) {
        m_form->hide();
        m_form->deleteLater();
        m_form = nullptr;
    }
    m_report.reset();
}

void FeedbackWindow::announce(const QString& text)
{
    m_announcer->setText(text);
    QAccessibleEvent alert(m_announcer, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    Q_EMIT announced(text);
}

} // namespace SkerrowUI
