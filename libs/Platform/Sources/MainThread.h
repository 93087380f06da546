#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <functional>

namespace Platform {

// True on the thread that owns the application object (the GUI thread).
inline bool isMainThread()
{
    const auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs `work` on the GUI thread: at once when already there, otherwise queued to its event
// loop. Work queued after the application object is gone is dropped.
inline void runOnMainThread(std::function<void()> work)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

} // namespace Platform
