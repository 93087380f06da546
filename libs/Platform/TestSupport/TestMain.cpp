// Entry point of every module's test executable. It is compiled three times, for tests that
// need only an event loop, tests that draw (QGuiApplication) and tests that create widgets
// (QApplication); the drawing and widget forms run on the offscreen platform unless told
// otherwise.
#include <QDir>

#if defined(CORVIA_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(CORVIA_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
#if defined(CORVIA_TEST_WIDGETS) || defined(CORVIA_TEST_GUI)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // Code that talks to outside services treats a process with TEST_TMPDIR set as a test and
    // keeps to loopback addresses. scripts/test sets it; a test binary started by hand must be
    // held to the same rule.
    if (qEnvironmentVariableIsEmpty("TEST_TMPDIR"))
        qputenv("TEST_TMPDIR", QDir::tempPath().toLocal8Bit());
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
