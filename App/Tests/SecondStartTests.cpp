// The application itself, started twice as a desktop would start it: the second start hands its
// image to the running instance over the session bus and exits, and the running instance
// imports it into the user's library.

#include "BuildInformation.h"
#include "StoreTestSupport.h"
#include "UserStartSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList libraryRecords(const QString& home)
{
    QStringList records;
    QDirIterator found(home + "/Documents/Corvia", { "*.json" }, QDir::Files, QDirIterator::Subdirectories);
    while (found.hasNext()) {
        const QString path = found.next();
        if (path.contains("/Photos/"))
            records.append(path);
    }
    return records;
}

TEST(SecondStartTests, ASecondStartImportsItsImageIntoTheRunningInstance)
{
    // Run on its own, outside scripts/test's private session bus, there is no bus to meet on, and
    // each start would be an instance of its own.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!QDBusConnection::sessionBus().isConnected() || !bus)
        GTEST_SKIP() << "no session bus (scripts/test runs this test inside a private one)";
    const QString name = QString::fromUtf8(Platform::BuildInformation::applicationIdentifier);
    if (bus->isServiceRegistered(name))
        GTEST_SKIP() << "Corvia already runs on this session bus";

    QTemporaryDir home;
    QDir().mkpath(home.filePath("Documents"));
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(QColor(200, 90, 40));
    ASSERT_TRUE(image.save(home.filePath("Teapot.png")));

    const QProcessEnvironment environment = corvia::testing::userStartEnvironment(home);

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(CORVIA_APP_PATH, {});
    ASSERT_TRUE(first.waitForStarted());
    corvia::testing::waitUntil([&] { return bus->isServiceRegistered(name).value(); });
    ASSERT_TRUE(bus->isServiceRegistered(name).value()) << "the application never took its name on the session bus";

    // Started from another folder with a relative path, as a shell would.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(home.path());
    second.start(CORVIA_APP_PATH, { "Teapot.png", "--unknown-option", "Missing.png" });
    ASSERT_TRUE(second.waitForFinished(corvia::testing::hangCeilingMilliseconds));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    corvia::testing::waitUntil([&] { return libraryRecords(home.path()).size() == 1; });
    EXPECT_EQ(libraryRecords(home.path()).size(), 1);
    EXPECT_EQ(first.state(), QProcess::Running);

    corvia::testing::stopInstance(first);
}

} // namespace
