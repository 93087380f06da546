#include "HalcyraWebAuthenticationSession.h"

#include "Cancellation.h"
#include "HalcyraError.h"
#include "WebSignInWaitingPanel.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QWidget>

namespace HalcyraUI {

struct HalcyraWebAuthenticationSession::Pending {
    QPromise<QString> promise;
    HalcyraKit::WebAuthenticationCallback callback;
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
    static auto* session = new HalcyraWebAuthenticationSession();
    return *session;
}

void HalcyraWebAuthenticationSession::setOpener(Opener opener)
{
    m_opener = opener ? std::move(opener) : Opener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
}

QFuture<QString> HalcyraWebAuthenticationSession::authenticate(
    const QUrl& url, const HalcyraKit::WebAuthenticationCallback& callback, QWidget* window)
{
    cancel();
    auto pending = std::make_unique<Pending>();
    pending->callback = callback;
    pending->promise.start();
    QFuture<QString> future = pending->promise.future();

    if (!m_opener(url)) {
        fail(pending->promise,
            std::make_exception_ptr(HalcyraKit::HalcyraError(QStringLiteral("web"),
                QCoreApplication::translate(
                    "HalcyraWebAuthenticationSession", "The browser didn\u2019t open. Try again."))));
        return future;
    }

    m_pending = std::move(pending);
    QWidget* anchor = window ? window->window() : nullptr;
    auto* panel = new WebSignInWaitingPanel(anchor);
    m_panel = panel;
    connect(panel, &WebSignInWaitingPanel::cancelled, this, [this, panel] {
        if (m_panel == panel)
            cancel();
    });
    panel->open();
    Q_EMIT waitingChanged();
    return future;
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

std::unique_ptr<HalcyraWebAuthenticationSession::Pending> HalcyraWebAuthenticationSession::takePending()
{
    if (WebSignInWaitingPanel* panel = m_panel) {
        m_panel = nullptr;
        panel->close();
        panel->deleteLater();
    }
    return std::exchange(m_pending, nullptr);
}

} // namespace HalcyraUI
