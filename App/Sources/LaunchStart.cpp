#include "LaunchStart.h"

#include "PhotoStore.h"
#include "ShellFixtures.h"

#include <QEvent>
#include <QWidget>

namespace corvia {

namespace {

// A free coroutine: the store and the fixture bridge live as long as the application, while
// the window that started the task may close before it ends.
QCoro::Task<> runLaunchTask(PhotoStore& store, ShellFixtureBridge* fixtures)
{
    if (fixtures) {
        QCoro::Task<> starting = fixtures->start();
        co_await starting;
        co_return;
    }
    co_await store.load();
}

} // namespace

void LaunchStart::apply(QWidget* window, PhotoStore& store, ShellFixtureBridge* fixtures)
{
    new LaunchStart(window, store, fixtures);
}

LaunchStart::LaunchStart(QWidget* window, PhotoStore& store, ShellFixtureBridge* fixtures)
    : QObject(window)
    , m_store(store)
    , m_fixtures(fixtures)
{
    setObjectName(QStringLiteral("LaunchStart"));
    window->installEventFilter(this);
}

bool LaunchStart::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Show)
        runLaunchTask(m_store, m_fixtures);
    return QObject::eventFilter(watched, event);
}

} // namespace corvia
