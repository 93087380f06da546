/*
 * Exercises SingleInstance over the session bus. A first instance claims a name and reports
 * primary; later starts, made on connections of their own, report handedOver while the first emits
 * openRequested with the URLs they carried. Each test builds its name from a fresh UUID, so runs
 * never meet each other or a running application. Each test skips when no session bus is
 * reachable. A second test checks that the name can be claimed again once the first instance is
 * destroyed.
 */
#include "SingleInstance.h"
#include "StoreTestSupport.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>
#include <QUuid>

#include <gtest/gtest.h>

using namespace corvia;

namespace {

// A later start in its own thread with its own bus connection, as another process would be:
// the first instance answers from the test's event loop meanwhile.
SingleInstance::Role laterStart(const QString& name, const QList<QUrl>& urls)
{
    // The UUID keeps each call's connection name distinct, so two later starts never share one
    // connection.
    const QString connectionName = QStringLiteral("later-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    SingleInstance::Role role;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        SingleInstance later(name, bus);
        role = later.start(urls);
    }
    // Runs only after the block has closed, so the SingleInstance using this connection is already
    // destroyed when its bus goes.
    QDBusConnection::disconnectFromBus(connectionName);
    return role;
}

TEST(SingleInstanceTests, ALaterStartHandsItsUrlsToTheFirst)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    const QString name = QStringLiteral("com.vexlo.corvia.test.i") + QUuid::createUuid().toString(QUuid::Id128);

    SingleInstance first(name);
    ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    // The spy is attached after start, so it counts only the hand-overs from later starts.
    QSignalSpy opened(&first, &SingleInstance::openRequested);

    const QList<QUrl> urls { QUrl::fromLocalFile(QStringLiteral("/tmp/Mug photo #1.png")),
        QUrl(QStringLiteral("corvia://account/verify?code=1")) };
    QFuture<SingleInstance::Role> later = QtConcurrent::run(laterStart, name, urls);
    corvia::testing::waitUntil([&] { return later.isFinished(); });
    EXPECT_EQ(later.result(), SingleInstance::Role::handedOver);
    ASSERT_EQ(opened.size(), 1);
    // The signal's first argument holds the URL list, and the space and # in the file path must
    // come through unchanged.
    EXPECT_EQ(opened.first().first().value<QList<QUrl>>(), urls);

    // A start with nothing to open still reaches the first, which comes forward.
    QFuture<SingleInstance::Role> empty = QtConcurrent::run(laterStart, name, QList<QUrl> {});
    corvia::testing::waitUntil([&] { return empty.isFinished(); });
    EXPECT_EQ(empty.result(), SingleInstance::Role::handedOver);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened.last().first().value<QList<QUrl>>().isEmpty());
}

TEST(SingleInstanceTests, TheNameIsFreeAgainOnceTheFirstHasGone)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    const QString name = QStringLiteral("com.vexlo.corvia.test.i") + QUuid::createUuid().toString(QUuid::Id128);
    {
        SingleInstance first(name);
        ASSERT_EQ(first.start({}), SingleInstance::Role::primary);
    }
    SingleInstance next(name);
    EXPECT_EQ(next.start({}), SingleInstance::Role::primary);
}

} // namespace
