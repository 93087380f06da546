/*
 * Tracks one pending browser sign-in. authenticate() cancels any earlier one, stores a promise
 * with its callback and attempt number, raises the waiting panel and hands the page to the opener.
 * The pending state leaves only through takePending(): when receive() matches a redirect, or when
 * cancel() runs because the user, a newer session, the destructor or the anchor window's hiding or
 * destruction ends it. takePending() also drops the event filter, the destroyed connection and the
 * panel.
 */
#include "HalcyraWebAuthenticationSession.h"

#include "Cancellation.h"
#include "LinkHandoff.h"
#include "WebSignInWaitingPanel.h"

#include <QEvent>
#include <QWidget>

namespace HalcyraUI {

struct HalcyraWebAuthenticationSession::Pending {
    QPromise<QString> promise;
    HalcyraKit::WebAuthenticationCallback callback;
    quint64 attempt = 0;
};

namespace {

void fail(QPromise<QString>& promise, std::exception_ptr error)
{
    promise.setException(std::move(error));
    promise.finish();
}

} // namespace

HalcyraWebAuthenticationSession::HalcyraWebAuthenticationSession(Opener opener, QObject* parent)
    : QObject(parent)
{
    setOpener(std::move(opener));
}

HalcyraWebAuthenticationSession::~HalcyraWebAuthenticationSession()
{
    // Whoever still awaits the session must not wait forever.
    cancel();
}

HalcyraWebAuthenticationSession& HalcyraWebAuthenticationSession::shared()
{
    // Allocated once and never deleted, so the shared session lasts until the process ends.
    static auto* session = new HalcyraWebAuthenticationSession();
    return *session;
}

void HalcyraWebAuthenticationSession::setOpener(Opener opener)
{
    // A null opener is replaced by one that hands the link to the platform and reports a failure
    // only when nothing took the link.
    m_opener = opener ? std::move(opener) : Opener([](const QUrl& url, std::function<void()> failed) {
        Platform::handOffLink(url, [failed = std::move(failed)](bool taken) {
            if (!taken)
                failed();
        });
    });
}

QFuture<QString> HalcyraWebAuthenticationSession::authenticate(
    const QUrl& url, const HalcyraKit::WebAuthenticationCallback& callback, QWidget* window)
{
    // Cancelling first fails the earlier future and closes its panel before this session's state
    // is stored.
    cancel();
    auto pending = std::make_unique<Pending>();
    pending->callback = callback;
    // Counting starts at 1, and each call gets a number of its own.
    pending->attempt = ++m_attempts;
    pending->promise.start();
    QFuture<QString> future = pending->promise.future();
    const quint64 attempt = pending->attempt;

    m_pending = std::move(pending);
    QWidget* anchor = window ? window->window() : nullptr;
    if (anchor) {
        m_anchor = anchor;
        anchor->installEventFilter(this);
        m_anchorGone = connect(anchor, &QObject::destroyed, this, &HalcyraWebAuthenticationSession::cancel);
    }
    auto* panel = new WebSignInWaitingPanel(anchor);
    m_panel = panel;
    // The check ignores a cancelled signal from a panel that is no longer the current one.
    connect(panel, &WebSignInWaitingPanel::cancelled, this, [this, panel] {
        if (m_panel == panel)
            cancel();
    });
    panel->open();
    Q_EMIT waitingChanged();
    // After the panel is up: the opener may tell at once that nothing opened the page.
    m_opener(url, [self = QPointer(this), attempt, url] {
        if (self)
            self->browserFailed(attempt, url);
    });
    return future;
}

void HalcyraWebAuthenticationSession::browserFailed(quint64 attempt, const QUrl& url)
{
    // A failure told after its session ended concerns nothing on screen.
    if (!m_pending || m_pending->attempt != attempt || !m_panel)
        return;
    m_panel->showBrowserFailed(url);
}

bool HalcyraWebAuthenticationSession::receive(const QString& url)
{
    if (!m_pending || !m_pending->callback.matches(url))
        return false;
    std::unique_ptr<Pending> pending = takePending();
    pending->promise.addResult(url);
    pending->promise.finish();
    Q_EMIT waitingChanged();
    return true;
}

void HalcyraWebAuthenticationSession::cancel()
{
    if (!m_pending)
        return;
    std::unique_ptr<Pending> pending = takePending();
    fail(pending->promise, std::make_exception_ptr(Platform::CancellationError()));
    Q_EMIT waitingChanged();
}

bool HalcyraWebAuthenticationSession::eventFilter(QObject* watched, QEvent* event)
{
    // A hide the window system reports on its own (minimising) leaves the window to come back.
    if (watched == m_anchor && event->type() == QEvent::Hide && !event->spontaneous())
        cancel();
    return QObject::eventFilter(watched, event);
}

std::unique_ptr<HalcyraWebAuthenticationSession::Pending> HalcyraWebAuthenticationSession::takePending()
{
    // Disconnecting an empty connection does nothing, so this also runs when no anchor was set.
    disconnect(m_anchorGone);
    if (QWidget* anchor = std::exchange(m_anchor, nullptr))
        anchor->removeEventFilter(this);
    if (WebSignInWaitingPanel* panel = m_panel) {
        m_panel = nullptr;
        // The panel is closed now but deleted later, since this can run inside the panel's own
        // cancelled signal.
        panel->close();
        panel->deleteLater();
    }
    return std::exchange(m_pending, nullptr);
}

} // namespace HalcyraUI
