/*
 * Runs the desktop portal's ScreenCast consent over D-Bus as a small state machine. request()
 * opens a session; call() subscribes to Response on the predicted request path, records the step
 * in m_step and sends the method asynchronously; response() then advances creating, selecting,
 * starting. Any refusal, call error or final success goes through finish(), which drops the
 * listener, closes the session and returns to idle. At most one Response subscription is held at a
 * time, and nothing in this class clears m_granted once it is set.
 */
#include "ScreenCastPortal.h"

#include "PermissionLog.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace PermissionKit {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString screenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Source types of the portal: monitors (1) and windows (2).
constexpr uint monitorsAndWindows = 1 | 2;

} // namespace

// The connection is held as given, the session bus by default; every call and subscription goes
// through it.
ScreenCastPortal::ScreenCastPortal(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
}

// Either sign is enough: a session type of x11 with WAYLAND_DISPLAY set still counts as Wayland.
bool ScreenCastPortal::isWaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void ScreenCastPortal::request()
{
    // A request during an open dialog is ignored, and once granted no dialog is shown again.
    if (m_step != Step::idle || isGranted())
        return;
    if (!m_bus.isConnected()) {
        qCWarning(permissionsLog(), "screen capture cannot be requested: no session bus");
        return;
    }
    QVariantMap options;
    // Both tokens draw on m_tokens, so they differ within the process: the first request uses
    // corvia1 for the session and corvia2 for the request handle.
    options.insert(QStringLiteral("session_handle_token"), QStringLiteral("corvia%1").arg(++m_tokens));
    call(Step::creating, QStringLiteral("CreateSession"), {}, options);
}

void ScreenCastPortal::call(Step step, const QString& method, QVariantList arguments, QVariantMap options)
{
    // The portal answers on a request object whose path is known in advance from our unique
    // bus name and the token we choose; listening before calling means no answer is missed.
    const QString token = QStringLiteral("corvia%1").arg(++m_tokens);
    // A unique name such as ":1.42" becomes "1_42", the form the portal puts into request paths.
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    m_requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    m_bus.connect(portalService, m_requestPath, requestInterface, QStringLiteral("Response"), this,
        SLOT(response(uint, QVariantMap)));
    m_step = step;

    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage message = QDBusMessage::createMethodCall(portalService, portalPath, screenCastInterface, method);
    arguments << options;
    message.setArguments(arguments);
    // The watcher is parented to this object and freed through deleteLater once it reports.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher* pending) {
        pending->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *pending;
        // A successful reply only carries the request path; the real outcome arrives later as
        // Response, so only errors are handled here.
        if (reply.isError()) {
            qCWarning(permissionsLog(), "screen capture portal refused %s: %s", qUtf8Printable(method),
                qUtf8Printable(reply.error().message()));
            finish();
        }
    });
}

void ScreenCastPortal::response(uint code, const QVariantMap& results)
{
    // Each request object answers once, so the listener goes first; call() below then subscribes
    // to the next request's path.
    stopListening();
    if (code != 0) {
        // 1: the user cancelled; 2: the portal ended the interaction otherwise.
        qCInfo(permissionsLog(), "screen capture not granted (portal answer %u)", code);
        finish();
        return;
    }
    switch (m_step) {
    case Step::creating: {
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        // The handle may come as an object path or as a string; both end up as the path text.
        m_session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
        QVariantMap options;
        options.insert(QStringLiteral("types"), monitorsAndWindows);
        call(Step::selecting, QStringLiteral("SelectSources"), { QVariant::fromValue(QDBusObjectPath(m_session)) },
            options);
        return;
    }
    case Step::selecting:
        // Start's second argument is the parent window identifier, left empty here.
        call(Step::starting, QStringLiteral("Start"), { QVariant::fromValue(QDBusObjectPath(m_session)), QString() },
            {});
        return;
    case Step::starting:
        m_granted = true;
        qCInfo(permissionsLog(), "screen capture granted by the desktop portal");
        finish();
        return;
    // Nothing is in progress, so an answer arriving now changes nothing.
    case Step::idle:
        return;
    }
}

void ScreenCastPortal::stopListening()
{
    if (m_requestPath.isEmpty())
        return;
    m_bus.disconnect(portalService, m_requestPath, requestInterface, QStringLiteral("Response"), this,
        SLOT(response(uint, QVariantMap)));
    m_requestPath.clear();
}

void ScreenCastPortal::finish()
{
    stopListening();
    // The session served only the consent, so it is closed without waiting for the reply.
    if (!m_session.isEmpty()) {
        m_bus.asyncCall(QDBusMessage::createMethodCall(
            portalService, m_session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
        m_session.clear();
    }
    // Returning to idle lets request() start a new dialog; a refusal does not touch m_granted.
    m_step = Step::idle;
}

} // namespace PermissionKit
