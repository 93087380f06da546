// Starts interface-test support the way the application's start-up does, behind a window with a
// Help menu, and reports on standard output when it is ready: "ready <bus name> <pid>". Tests
// run it with the test-mode variables they want and talk to it over the session bus, as the
// interface-test runner talks to the application.
#include "AXCoverageBridge.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("AXTestModeProbe"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Probe"));
    auto* help = window.menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("About Probe"));
    window.setCentralWidget(new QLabel(QStringLiteral("Probe")));
    window.show();

    // Twice, as a careless start-up might: the second call must register nothing more.
    AXTestSupport::AXCoverageBridge::startIfUITestMode();
    AXTestSupport::AXCoverageBridge::startIfUITestMode();

    // A round trip on the same connection makes sure the bus has the match rules before the
    // runner is told to go ahead.
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.interface()->isServiceRegistered(bus.baseService());
    std::printf("ready %s %lld\n", qPrintable(bus.baseService()), QCoreApplication::applicationPid());
    std::fflush(stdout);
    return app.exec();
}
