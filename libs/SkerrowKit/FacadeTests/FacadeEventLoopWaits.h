#pragma once

#include "HTTPTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

// Runs the GUI thread's event loop until `done` holds, for at most `limitMs` (by default the hang
// ceiling); false when time ran out first. The facade delivers on other threads but finishes its
// futures on this one.
template <typename Done> bool becomes(Done done, int limitMs = HTTPKit::testHangCeilingMilliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
