#include "MenuTrackingBridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QSet>

namespace AXTestSupport::MenuTrackingBridge {

namespace {

    // Counts each menu once from its show to its hide. A menu deleted while open sends no hide
    // event that still reads as a menu, so its destruction closes it instead; without that, one
    // deleted context menu would keep every later request waiting forever.
    class MenuFilter : public QObject {
    public:
        using QObject::QObject;

        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && qobject_cast<QMenu*>(watched) && !m_open.contains(watched)) {
                m_open.insert(watched);
                connect(watched, &QObject::destroyed, this, &MenuFilter::closed);
                tracking().begin();
            } else if (event->type() == QEvent::Hide && m_open.contains(watched)) {
                closed(watched);
            }
            return false;
        }

    private:
        void closed(QObject* menu)
        {
            if (!m_open.remove(menu))
                return;
            disconnect(menu, &QObject::destroyed, this, &MenuFilter::closed);
            tracking().end();
        }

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

bool isStarted() { return observers().menuFilter && observers().awaitRequests; }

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
