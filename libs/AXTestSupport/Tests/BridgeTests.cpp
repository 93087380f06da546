/*
 * Tests the two bridges inside this process, with the runner filtering on this process's own
 * default session-bus name. MenuTracking is checked directly for its depth counting and its queue
 * of waiters. The other tests send flush and await requests over the bus, open and close offscreen
 * menus, and check which requests are answered and with which map. Checks that a reply did not
 * come either settle for a while or send a well-formed control request last and wait for it.
 */
#include "AXCoverageBridge.h"
#include "BridgeRunner.h"
#include "MenuTrackingBridge.h"
#include "UITestCoverageProfile.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

using namespace AXTestSupport;

namespace {

// A fresh id per request keeps earlier replies, which stay in the runner's list, from matching a
// later request.
QString newRequestId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The decimal string form, which is how "pid" is compared when sent as a string.
QString ownPid()
{
    return QString::number(QCoreApplication::applicationPid());
}

// Starts both bridges in this process, the way test mode does, and plays the runner against it.
class BridgeTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "these tests need a session bus (scripts/test)";
        // The assertions after this call check that it leaves both the coverage bridge and the
        // menu-tracking bridge started.
        AXCoverageBridge::start();
        ASSERT_TRUE(AXCoverageBridge::isStarted());
        ASSERT_TRUE(MenuTrackingBridge::isStarted());
        // Replies count only when they come from the default session connection's unique name.
        runner = std::make_unique<BridgeRunner>(QDBusConnection::sessionBus().baseService());
    }

    // Opens a menu as a user would; the offscreen platform shows it at once.
    std::unique_ptr<QMenu> openMenu()
    {
        auto menu = std::make_unique<QMenu>();
        menu->addAction(QStringLiteral("Item"));
        // processEvents lets the popup show and tracking begin before the caller reads the depth.
        menu->popup(QPoint(10, 10));
        QCoreApplication::processEvents();
        return menu;
    }

    std::unique_ptr<BridgeRunner> runner;
};

} // namespace

// Trace: an end at depth 0 stays at 0, and a waiter added at depth 0 runs at once. At depth 2
// waiters queue, and the first end leaves depth 1, so none run. The second end runs 1, 2 and 3 in
// order. Waiter 2 begins a menu and queues 4, leaving depth 1 and one waiter, which the last end
// runs.
TEST(MenuTrackingTests, DepthAndWaiters)
{
    MenuTracking tracking;
    std::vector<int> ran;
    tracking.end();
    EXPECT_EQ(tracking.depth(), 0); // an extra end stays at 0

    tracking.runWhenNoMenuIsOpen([&] { ran.push_back(0); });
    EXPECT_EQ(ran, std::vector<int>({ 0 }));

    tracking.begin();
    tracking.begin();
    tracking.runWhenNoMenuIsOpen([&] { ran.push_back(1); });
    tracking.runWhenNoMenuIsOpen([&] {
        ran.push_back(2);
        // A waiter that opens a menu again does not hold up the ones taken with it.
        tracking.begin();
        tracking.runWhenNoMenuIsOpen([&] { ran.push_back(4); });
    });
    tracking.runWhenNoMenuIsOpen([&] { ran.push_back(3); });
    tracking.end();
    EXPECT_EQ(ran, std::vector<int>({ 0 })); // one menu still open
    tracking.end();
    EXPECT_EQ(ran, std::vector<int>({ 0, 1, 2, 3 }));
    EXPECT_EQ(tracking.depth(), 1);
    EXPECT_EQ(tracking.waitingCount(), 1);
    tracking.end();
    EXPECT_EQ(ran, std::vector<int>({ 0, 1, 2, 3, 4 }));
}

TEST_F(BridgeTests, FlushWithoutRuntimeAnswersFalseAndExplains)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString requestId = newRequestId();
    // The request names its own profile file, so the environment plays no part; the diagnostics
    // land in root/p.
    runner->send(UITestBridgeBus::flushCoverageProfile,
        { { "requestId", requestId }, { "profileFile", root.filePath(QStringLiteral("p/%m-%p.profraw")) } });
    ASSERT_TRUE(runner->waitForReply(requestId));

    const auto replies = runner->repliesTo(requestId);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].name, UITestBridgeBus::coverageProfileFlushed);
    // "success" comes back as the string "false", and the reply carries no other keys.
    EXPECT_EQ(replies[0].userInfo, QVariantMap({ { "requestId", requestId }, { "success", "false" } }));
    QFile diagnostics(QDir(root.filePath(QStringLiteral("p"))).filePath(UITestCoverageProfile::diagnosticsFileName()));
    ASSERT_TRUE(diagnostics.open(QIODevice::ReadOnly));
    // Four lines with no trailing newline; a trailing '\n' would make split return a fifth, empty
    // part.
    EXPECT_EQ(diagnostics.readAll().split('\n').size(), 4);
}

TEST_F(BridgeTests, RequestsWithoutAStringRequestIdGetNoReply)
{
    // A well-formed request goes last: once it is answered, the ones before it have been read.
    const QString numberId = newRequestId();
    const QString control = newRequestId();
    // None of these carries a requestId that is a string: there is no argument, a map without the
    // key, an int, or a list.
    for (const auto& name : { UITestBridgeBus::flushCoverageProfile, UITestBridgeBus::awaitMenuTrackingEnd }) {
        runner->sendBare(name);
        runner->send(name, { { "profileFile", "/nonexistent/x.profraw" } });
        runner->send(name, { { "requestId", 42 }, { "pid", ownPid() } });
        runner->send(name, { { "requestId", QStringList { numberId } }, { "pid", ownPid() } });
    }
    runner->send(UITestBridgeBus::awaitMenuTrackingEnd, { { "requestId", control }, { "pid", ownPid() } });
    ASSERT_TRUE(runner->waitForReply(control));
    // The int 42 must not be turned into the string "42" and answered under it.
    EXPECT_TRUE(runner->repliesTo(QStringLiteral("42")).empty());
    EXPECT_TRUE(runner->repliesTo(numberId).empty());
    // An empty id would match any reply whose map lacks "requestId", so this also finds replies
    // without one.
    EXPECT_TRUE(runner->repliesTo(QString()).empty());
}

TEST_F(BridgeTests, AwaitIsAnsweredOnceNoMenuIsOpen)
{
    // No menu: at once.
    const QString idle = newRequestId();
    runner->send(UITestBridgeBus::awaitMenuTrackingEnd, { { "requestId", idle }, { "pid", ownPid() } });
    ASSERT_TRUE(runner->waitForReply(idle));
    // The await reply echoes only the request id, not the pid that was sent.
    EXPECT_EQ(runner->repliesTo(idle)[0].userInfo, QVariantMap({ { "requestId", idle } }));

    // Two menus: only after both closed.
    auto first = openMenu();
    auto second = openMenu();
    // Each open menu adds one to the depth.
    EXPECT_EQ(MenuTrackingBridge::tracking().depth(), 2);
    const QString waiting = newRequestId();
    runner->send(UITestBridgeBus::awaitMenuTrackingEnd, { { "requestId", waiting }, { "pid", ownPid() } });
    // settle (400 ms by default) gives a reply that should not come time to arrive.
    BridgeRunner::settle();
    EXPECT_TRUE(runner->repliesTo(waiting).empty());
    second->hide();
    BridgeRunner::settle();
    EXPECT_TRUE(runner->repliesTo(waiting).empty());
    first->hide();
    ASSERT_TRUE(runner->waitForReply(waiting));
    EXPECT_EQ(MenuTrackingBridge::tracking().depth(), 0);
    second->hide(); // a second hide is no second end
    EXPECT_EQ(MenuTrackingBridge::tracking().depth(), 0);
}

TEST_F(BridgeTests, MenuDeletedWhileOpenStillEndsTracking)
{
    auto menu = openMenu();
    ASSERT_EQ(MenuTrackingBridge::tracking().depth(), 1);
    const QString requestId = newRequestId();
    runner->send(UITestBridgeBus::awaitMenuTrackingEnd, { { "requestId", requestId } });
    BridgeRunner::settle(200);
    EXPECT_TRUE(runner->repliesTo(requestId).empty());
    // Destroying a menu that is still open, without hiding it, still ends tracking, so the waiter
    // is answered.
    menu.reset();
    ASSERT_TRUE(runner->waitForReply(requestId));
    EXPECT_EQ(MenuTrackingBridge::tracking().depth(), 0);
}

// A pid sent as a string must equal this pid's decimal form exactly, so a leading zero or another
// pid gets no reply. A missing pid, or any pid sent as a number, is answered, as the case with pid
// 1 shows.
TEST_F(BridgeTests, AwaitAddressing)
{
    struct Case {
        const char* name;
        QVariant pid; // invalid: no "pid" at all
        bool answered;
    };
    const Case cases[] = {
        { "no pid", QVariant(), true },
        { "own pid", ownPid(), true },
        { "another process", QString::number(QCoreApplication::applicationPid() + 1), false },
        { "own pid with a leading zero", QStringLiteral("0") + ownPid(), false },
        { "pid as a number", QVariant(int(QCoreApplication::applicationPid())), true },
        { "another pid as a number", QVariant(1), true },
    };
    std::vector<QString> ids;
    for (const auto& c : cases) {
        QVariantMap userInfo { { "requestId", newRequestId() } };
        // An invalid QVariant leaves the "pid" key out entirely.
        if (c.pid.isValid())
            userInfo.insert("pid", c.pid);
        ids.push_back(userInfo.value("requestId").toString());
        runner->send(UITestBridgeBus::awaitMenuTrackingEnd, userInfo);
    }
    const QString control = newRequestId();
    runner->send(UITestBridgeBus::awaitMenuTrackingEnd, { { "requestId", control }, { "pid", ownPid() } });
    ASSERT_TRUE(runner->waitForReply(control));
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(runner->repliesTo(ids[i]).size(), cases[i].answered ? 1u : 0u) << cases[i].name;
}
