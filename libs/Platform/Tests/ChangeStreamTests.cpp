/*
 * Checks the change stream's delivery rules. Any number of yields before the consumer runs become
 * one `changed` signal. A yield made while that signal is being handled is kept, not lost.
 * `finish` delivers any pending change and then `finished`. `next` resolves a future with true for
 * a change and false once the stream has ended or been destroyed. Delivery runs on the consumer's
 * event loop, so each check first drains posted events.
 */
#include "ChangeStream.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

using Platform::ChangeStream;

namespace {

// Several passes let a delivery that is posted while another is being handled run as well, such as
// the second signal in the burst test.
void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(ChangeStreamTests, BurstsBecomeOneSignalAndTheLastIsNeverLost)
{
    auto changes = ChangeStream::create();
    int changed = 0;
    // The handler yields again during the first signal. That mimics a change arriving
    // mid-handling, and it must produce exactly one more signal.
    QObject::connect(changes.get(), &ChangeStream::changed, [&] {
        ++changed;
        if (changed == 1)
            changes->yield(); // a change that arrives while the consumer handles the previous one
    });

    // One hundred yields from another thread, all made before any events are processed, collapse
    // into the single first signal.
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i)
            changes->yield();
    });
    producer.join();
    drainEvents();
    EXPECT_EQ(changed, 2);

    // After the burst has settled, a lone yield still gives its own signal, so the total becomes
    // 3.
    changes->yield();
    drainEvents();
    EXPECT_EQ(changed, 3);
}

TEST(ChangeStreamTests, FinishDeliversThePendingChangeFirstAndEndsTheStream)
{
    auto changes = ChangeStream::create();
    QStringList events;
    QObject::connect(changes.get(), &ChangeStream::changed, [&] { events << "changed"; });
    QObject::connect(changes.get(), &ChangeStream::finished, [&] { events << "finished"; });

    changes->yield();
    changes->finish();
    // The yield and the second finish after finishing are expected to add nothing: the recorded
    // events stay one "changed" then one "finished".
    changes->yield();
    changes->finish();
    EXPECT_FALSE(changes->isFinished()) << "delivery happens on the consumer's event loop";
    drainEvents();
    EXPECT_EQ(events, (QStringList { "changed", "finished" }));
    EXPECT_TRUE(changes->isFinished());
}

TEST(ChangeStreamTests, NextKeepsTheNewestElementForABusyConsumer)
{
    auto changes = ChangeStream::create();

    // With nothing yielded yet, the future stays pending until a change arrives.
    QFuture<bool> waiting = changes->next();
    EXPECT_FALSE(waiting.isFinished());
    changes->yield();
    drainEvents();
    ASSERT_TRUE(waiting.isFinished());
    EXPECT_TRUE(waiting.result());

    // Two bursts while nobody waits leave one kept element.
    changes->yield();
    drainEvents();
    changes->yield();
    drainEvents();
    // Two separate yields with no one waiting leave one kept element. The first `next` resolves at
    // once with true, and the following `next` finds nothing and waits.
    QFuture<bool> kept = changes->next();
    ASSERT_TRUE(kept.isFinished());
    EXPECT_TRUE(kept.result());
    EXPECT_FALSE(changes->next().isFinished());

    changes->yield();
    changes->finish();
    drainEvents();
    // By now the stream has finished and nothing is left for this call, so its future resolves
    // immediately with false.
    QFuture<bool> afterFinish = changes->next();
    ASSERT_TRUE(afterFinish.isFinished());
    EXPECT_FALSE(afterFinish.result());
}

TEST(ChangeStreamTests, AWaitingConsumerLearnsOfDestruction)
{
    QFuture<bool> waiting;
    {
        auto changes = ChangeStream::create();
        waiting = changes->next();
    }
    // The stream's destruction only completes once deferred deletions are processed. Until then
    // the waiting future stays unresolved.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waiting.isFinished());
    EXPECT_FALSE(waiting.result());
}
