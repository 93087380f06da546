#include "GalleryHost.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace GalleryHost {

namespace {

// Long enough for the slowest sample on a loaded machine; a script that dies without closing
// our input must not leave the gallery on its display.
constexpr int lifetime = 60000;
constexpr int readinessPoll = 50;
// Time for a plain window's first paint after it is shown.
constexpr int firstPaint = 800;

} // namespace

void printAfter(int delay, std::function<QString()> what)
{
    QTimer::singleShot(delay, qApp, [what = std::move(what)] {
        std::printf("%s\n", what().toLocal8Bit().constData());
        std::fflush(stdout);
    });
}

void printWindowIdAfter(int delay, std::function<QWidget*()> window)
{
    printAfter(delay, [window = std::move(window)] {
        QWidget* shown = window();
        return QStringLiteral("0x%1").arg(shown ? quint64(shown->winId()) : 0, 0, 16);
    });
}

void printWindowIdAfter(int delay, QWidget* window)
{
    printWindowIdAfter(delay, [shown = QPointer<QWidget>(window)] { return shown.data(); });
}

void printWindowIdWhenReady(QWidget* window, std::function<bool()> ready)
{
    auto* poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [window, poll, ready = std::move(ready)] {
        if (!ready())
            return;
        poll->stop();
        printWindowIdAfter(settleTime, window);
    });
    poll->start(readinessPoll);
}

int run(QApplication& app)
{
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    QTimer::singleShot(lifetime, &app, &QApplication::quit);
    return app.exec();
}

int showAndRun(QApplication& app, QWidget* window)
{
    const std::unique_ptr<QWidget> shown(window);
    shown->move(0, 0);
    shown->show();
    printWindowIdAfter(firstPaint, window);
    return run(app);
}

} // namespace GalleryHost
