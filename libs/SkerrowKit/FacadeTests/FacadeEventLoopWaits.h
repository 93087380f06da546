#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// Runs the GUI thread's event loop until `done` holds, for at most `limitMs`; false when time ran
// out first. The facade delivers on other threads but finishes its futures on this one.
template <typename Done> bool becomes(Done done, int limitMs = 60000)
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
