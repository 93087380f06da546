#include "Cancellation.h"
#include "MainThread.h"
#include "SerialQueue.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

TEST(SerialQueueTests, RunsOneItemAtATimeInOrder)
{
    Platform::SerialQueue queue(QStringLiteral("com.vexlo.corvia.test"));
    std::atomic<int> running = 0;
    std::atomic<int> overlap = 0;
    std::vector<int> order;
    QList<QFuture<void>> futures;
    for (int i = 0; i < 20; ++i) {
        futures.append(queue.run([&, i] {
            if (running.fetch_add(1) != 0)
                ++overlap;
            order.push_back(i);
            QThread::usleep(200);
            running.fetch_sub(1);
        }));
    }
    for (auto& future : futures)
        future.waitForFinished();
    EXPECT_EQ(overlap.load(), 0);
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(SerialQueueTests, WorkRunsOnANamedThreadAndResultsReachTheMainThread)
{
    Platform::SerialQueue queue(QStringLiteral("com.vexlo.corvia.test"));
    auto task = [&]() -> QCoro::Task<QString> {
        const QString name = co_await queue.run([] { return QThread::currentThread()->objectName(); });
        EXPECT_TRUE(Platform::isMainThread());
        co_return name;
    };
    EXPECT_EQ(QCoro::waitFor(task()), QStringLiteral("com.vexlo.corvia.test"));
}

TEST(SerialQueueTests, ErrorsAndCancellationPassThroughTheFuture)
{
    Platform::SerialQueue queue(QStringLiteral("com.vexlo.corvia.test"));
    std::stop_source stop;
    stop.request_stop();
    auto future = queue.run([token = stop.get_token()] {
        Platform::checkCancellation(token);
        return 1;
    });
    EXPECT_THROW(future.waitForFinished(), Platform::CancellationError);

    std::stop_source running;
    EXPECT_NO_THROW(Platform::checkCancellation(running.get_token()));
    EXPECT_NO_THROW(Platform::checkCancellation(std::stop_token()));
    EXPECT_TRUE(Platform::isCancellation(std::make_exception_ptr(Platform::CancellationError())));
    EXPECT_FALSE(Platform::isCancellation(std::make_exception_ptr(std::runtime_error("x"))));
}

// How long a test waits for something that must happen before it calls it a hang; a slow or
// loaded machine never takes this long.
constexpr int hangCeilingMilliseconds = 120'000;

// Run only as the child of the test below: leaves work running on a queue kept in a static when
// the test returns, and notes when the exit handlers run.
TEST(SerialQueueChild, DISABLED_LeavesWorkRunning)
{
    static Platform::SerialQueue queue(
        QStringLiteral("com.vexlo.corvia.test.static"), 1, Platform::SerialQueue::Finish::withApplication);
    std::atexit([] { std::puts("exit handlers"); });
    queue.run([] {
        QThread::msleep(300);
        std::puts("work done");
        std::fflush(stdout);
    });
}

TEST(SerialQueueTests, AStaticQueueFinishesItsWorkWithTheApplication)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=SerialQueueChild.DISABLED_LeavesWorkRunning") });
    ASSERT_TRUE(child.waitForFinished(hangCeilingMilliseconds));
    ASSERT_EQ(child.exitCode(), 0);
    const QByteArray output = child.readAllStandardOutput();
    const auto work = output.indexOf("work done");
    const auto exitHandlers = output.indexOf("exit handlers");
    ASSERT_NE(work, -1) << output.toStdString();
    ASSERT_NE(exitHandlers, -1) << output.toStdString();
    // The work ends while the application object is being destroyed, before anything after main.
    EXPECT_LT(work, exitHandlers) << output.toStdString();
}
