// Entry point of the image module's tests. Captions are drawn with Qt's font system, which
// exists only under a QGuiApplication, so the tests run under one (on the offscreen platform)
// instead of the plain core application of the shared test entry point. Defining main here
// keeps the linker from taking the shared one out of its library.
#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
