#pragma once

#include "HalcyraWebSignIn.h"
#include "WebSignInWaitingPanel.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace HalcyraUI {

// Runs a web sign-in in the user's own browser. The desktop has no system sign-in window that
// hands the redirect back, so the session opens the sign-in page in the default browser, shows a
// panel over the asking window while the user is there, and ends with the first link the
// application receives that goes to the session's callback, exactly as it arrived. Links reach
// it through receive(), which the application's link intake calls for every link before it
// handles the link itself. One session waits at a time: a new one cancels the one before, and
// so does the asking window when it is hidden or destroyed, since its panel would then wait
// over nothing. When no browser opens the page, the panel says so and offers the page's link to
// copy into a browser; the session waits on for the redirect.
class HalcyraWebAuthenticationSession final : public QObject {
    Q_OBJECT

public:
    // Opens a link in the browser and calls `failed`, at once or later, when nothing opened it.
    using Opener = std::function<void(const QUrl& url, std::function<void()> failed)>;

    // Without an opener the session uses the desktop's default browser.
    explicit HalcyraWebAuthenticationSession(Opener opener = {}, QObject* parent = nullptr);
    ~HalcyraWebAuthenticationSession() override;

    // The session of the application, opening links in the desktop's default browser.
    static HalcyraWebAuthenticationSession& shared();

    void setOpener(Opener opener);

    // Opens `url` and waits for the redirect to `callback`. The future ends with the redirect's
    // full text, or with Platform::CancellationError when the user cancels, a newer session
    // starts or cancel() is called. The waiting panel is window-modal over `window`'s window, or a
    // window of its own without one.
    QFuture<QString> authenticate(
        const QUrl& url, const HalcyraKit::WebAuthenticationCallback& callback, QWidget* window);

    // A link the application received. True when it ended the waiting session; any other link
    // (another app's, a stale or foreign callback) is left for the application to handle.
    bool receive(const QString& url);

    // Ends the waiting session as a cancellation; nothing happens when none waits.
    void cancel();

    bool isWaiting() const { return m_pending != nullptr; }
    // The panel of the waiting session; none when nothing waits.
    WebSignInWaitingPanel* panel() const { return m_panel; }

Q_SIGNALS:
    void waitingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pending;

    // Takes the waiting session out, closes its panel and returns its promise.
    std::unique_ptr<Pending> takePending();
    // The browser did not open the page of the session numbered `attempt`.
    void browserFailed(quint64 attempt, const QUrl& url);

    Opener m_opener;
    std::unique_ptr<Pending> m_pending;
    QPointer<WebSignInWaitingPanel> m_panel;
    QPointer<QWidget> m_anchor;
    QMetaObject::Connection m_anchorGone;
    quint64 m_attempts = 0;
};

} // namespace HalcyraUI
