#include "MenuTrackingBridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QSet>

namespace AXTestSupport::MenuTrackingBridge {

namespace {

// Counts each menu once from its show to its hide. The open menus are remembered rather than
// recognised again on hide: a menu deleted while open sends its hide event from the widget
// destructor, when it no longer reads as a QMenu, and missing that end would keep every later
// request waiting forever.
class MenuFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMenu*>(watched) && !m_open.contains(watched)) {
            m_open.insert(watched);
            tracking().begin();
        } else if (event->type() == QEvent::Hide && m_open.remove(watched)) {
            tracking().end();
        }
        return false;
    }

private:
    QSet<QObject*> m_open;
};

struct Observers {
    QPointer<QObject> menuFilter;
    QPointer<QObject> awaitRequests;
};

Observers& observers()
{
    static Observers instance;
    return instance;
}

void reply(const QString& requestId)
{
    UITestBridgeBus::post(UITestBridgeBus::menuTrackingEnded, { { QStringLiteral("requestId"), requestId } });
}

} // namespace

MenuTracking& tracking()
{
    static MenuTracking instance;
    return instance;
}

bool isStarted()
{
    return observers().menuFilter && observers().awaitRequests;
}

void start()
{
    auto* app = QCoreApplication::instance();
    if (!app || isStarted())
        return;
    auto& registered = observers();
    if (!registered.menuFilter) {
        auto* filter = new MenuFilter(app);
        app->installEventFilter(filter);
        registered.menuFilter = filter;
    }
    registered.awaitRequests = UITestBridgeBus::observe(UITestBridgeBus::awaitMenuTrackingEnd, handleAwaitRequest, app);
}

void handleAwaitRequest(const UITestBridgeBus::UserInfo& userInfo)
{
    const auto requestId = UITestBridgeBus::stringValue(userInfo, QStringLiteral("requestId"));
    if (!requestId)
        return;
    const auto pid = UITestBridgeBus::stringValue(userInfo, QStringLiteral("pid"));
    if (pid && *pid != QString::number(QCoreApplication::applicationPid()))
        return;
    tracking().runWhenNoMenuIsOpen([id = *requestId] { reply(id); });
}

} // namespace AXTestSupport::MenuTrackingBridge
