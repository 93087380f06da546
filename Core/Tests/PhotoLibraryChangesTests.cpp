/*
 * Exercises PhotoLibraryChanges, a change stream whose yield may be called from any thread.
 * Delivery happens later, on the consumer's event loop. A burst of yields folds into one changed
 * signal. finish delivers any pending change before finished, and later calls do nothing. next()
 * returns a QFuture<bool> that resolves true for a change, keeps only the newest undelivered
 * change for a busy consumer, and resolves false once the stream is finished or destroyed.
 */
#include "PhotoLibraryChanges.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

using corvia::PhotoLibraryChanges;

namespace {

// Runs several event-loop passes, so a delivery queued by a handler during an earlier pass is also
// processed before the test checks counts.
void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(PhotoLibraryChangesTests, BurstsBecomeOneSignalAndTheLastIsNeverLost)
{
    auto changes = PhotoLibraryChanges::create();
    int changed = 0;
    QObject::connect(changes.get(), &PhotoLibraryChanges::changed, [&] {
        ++changed;
        // Yielding from inside the first handler models a change arriving while the consumer is
        // still busy; it must produce its own later signal rather than be folded into the one
        // being handled.
        if (changed == 1)
            changes->yield(); // a change that arrives while the consumer handles the previous one
    });

    std::thread producer([&] {
        for (int i = 0; i < 100; ++i)
            changes->yield();
    });
    producer.join();
    drainEvents();
    // The 100 producer yields collapse into one signal, and the handler's own yield adds the
    // second, giving 2.
    EXPECT_EQ(changed, 2);

    changes->yield();
    drainEvents();
    // After a burst is fully delivered, a single new yield still produces a fresh signal.
    EXPECT_EQ(changed, 3);
}

TEST(PhotoLibraryChangesTests, FinishDeliversThePendingChangeFirstAndEndsTheStream)
{
    auto changes = PhotoLibraryChanges::create();
    QStringList events;
    QObject::connect(changes.get(), &PhotoLibraryChanges::changed, [&] { events << "changed"; });
    QObject::connect(changes.get(), &PhotoLibraryChanges::finished, [&] { events << "finished"; });

    changes->yield();
    changes->finish();
    changes->yield();
    changes->finish();
    EXPECT_FALSE(changes->isFinished()) << "delivery happens on the consumer's event loop";
    drainEvents();
    // The yield and finish made after the first finish add nothing: the list holds one change
    // followed by one finish.
    EXPECT_EQ(events, (QStringList { "changed", "finished" }));
    EXPECT_TRUE(changes->isFinished());
}

TEST(PhotoLibraryChangesTests, NextKeepsTheNewestElementForABusyConsumer)
{
    auto changes = PhotoLibraryChanges::create();

    // With nothing pending, the future stays unresolved until a yield is delivered through the
    // event loop.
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
    // Two delivered yields with no waiter leave a single kept element. This next resolves at once
    // with true, and the one after it must wait.
    QFuture<bool> kept = changes->next();
    ASSERT_TRUE(kept.isFinished());
    EXPECT_TRUE(kept.result());
    EXPECT_FALSE(changes->next().isFinished());

    changes->yield();
    changes->finish();
    drainEvents();
    // Once the stream has finished, next resolves immediately with false instead of waiting
    // forever.
    QFuture<bool> afterFinish = changes->next();
    ASSERT_TRUE(afterFinish.isFinished());
    EXPECT_FALSE(afterFinish.result());
}

TEST(PhotoLibraryChangesTests, AWaitingConsumerLearnsOfDestruction)
{
    QFuture<bool> waiting;
    {
        auto changes = PhotoLibraryChanges::create();
        waiting = changes->next();
    }
    // Runs the posted deferred deletion so the stream's teardown actually happens; only then does
    // the waiting future resolve, with false.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waiting.isFinished());
    EXPECT_FALSE(waiting.result());
}
