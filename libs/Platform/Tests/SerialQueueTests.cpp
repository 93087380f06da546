#include "Cancellation.h"
#include "MainThread.h"
#include "SerialQueue.h"

#include <QCoroFuture>
#include <QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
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
