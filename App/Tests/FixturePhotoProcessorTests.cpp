/*
 * Tests a wrapper around an in-memory photo processor. The wrapper can fail a chosen background
 * removal by countdown, or hold the next removal until it is released, cancelled, superseded or
 * destroyed. Each test starts removals through the fixture's removal helper and reads how each
 * future ended with outcome. It checks the live processor's call log to see whether a removal got
 * through to it. The other processing calls go straight through and leave the countdown and any
 * pending hold as they were.
 */
#include "FixturePhotoProcessor.h"

#include "Cancellation.h"
#include "InMemoryPhotoProcessor.h"
#include "PhotoError.h"
#include "StoreTestSupport.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <stop_token>

using namespace corvia;
using Call = InMemoryPhotoProcessor::Call;

namespace {

// Waits for the future, up to the hang ceiling; a held call never finishes on its own.
template <typename T>
bool finishes(const QFuture<T>& future, int milliseconds = corvia::testing::hangCeilingMilliseconds)
{
    // Polls every 2 ms instead of blocking on the future, so a held call shows up as a false
    // return once the deadline expires rather than hanging the test.
    QDeadlineTimer deadline(milliseconds);
    while (!future.isFinished() && !deadline.hasExpired())
        QThread::msleep(2);
    return future.isFinished();
}

// How a removal ended: "cutout:<input>" from the live processor, "no subject", "cancelled",
// or "held" while it still waits.
QString outcome(const QFuture<QByteArray>& future, int milliseconds = corvia::testing::hangCeilingMilliseconds)
{
    // The tests pass a short wait, such as 100 ms, to check that a call is still held without
    // waiting out the whole ceiling.
    if (!finishes(future, milliseconds))
        return QStringLiteral("held");
    // result() rethrows the exception stored in the future, so each ending is sorted by exception
    // type; a PhotoError of any other kind becomes "error", and any other exception type escapes
    // to the test.
    try {
        return QString::fromUtf8(future.result());
    } catch (const PhotoError& error) {
        return error.kind() == PhotoError::Kind::noSubject ? QStringLiteral("no subject") : QStringLiteral("error");
    } catch (const Platform::CancellationError&) {
        return QStringLiteral("cancelled");
    }
}

// live is shared with the wrapper it is given to, so a test can read the live call log;
// liveRemovals counts only the removeBackground entries in it.
class FixturePhotoProcessorTest : public ::testing::Test {
protected:
    // A default stop token has no stop source, so a removal made without one can never be
    // cancelled.
    QFuture<QByteArray> removal(const char* photo, std::stop_token stop = {})
    {
        return processor->removeBackground(QByteArray(photo), std::move(stop));
    }
    qsizetype liveRemovals() const { return live->calls().count(Call::removeBackground); }

    std::shared_ptr<InMemoryPhotoProcessor> live = std::make_shared<InMemoryPhotoProcessor>();
    std::unique_ptr<FixturePhotoProcessor> processor = std::make_unique<FixturePhotoProcessor>(live);
};

TEST_F(FixturePhotoProcessorTest, CountdownFailsExactlyTheNthRemovalWithoutReachingTheLiveProcessor)
{
    struct Case {
        qint64 countdown;
        QStringList outcomes;
    };
    const QString ok = QStringLiteral("cutout:p");
    const QString fails = QStringLiteral("no subject");
    // Outcomes are listed in call order: countdown 3 gives ok, ok, then the failure on the third
    // removal, then ok again, because the countdown clears once it fires.
    const QList<Case> cases {
        { 1, { fails, ok } },
        { 3, { ok, ok, fails, ok } },
        // Below 1 the countdown is simply dropped.
        { 0, { ok, ok } },
        { -4, { ok } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.countdown);
        // Both objects are rebuilt for each case, so the live call count and countdown of the
        // previous case do not carry over.
        live = std::make_shared<InMemoryPhotoProcessor>();
        processor = std::make_unique<FixturePhotoProcessor>(live);
        processor->setFailureCountdown(test.countdown);
        QStringList outcomes;
        for (qsizetype i = 0; i < test.outcomes.size(); ++i)
            outcomes << outcome(removal("p"));
        EXPECT_EQ(outcomes, test.outcomes);
        // A failed removal never reaches the live processor, so the live count equals the ok
        // outcomes: 3 for the countdown 3 case, 2 for countdown 0.
        EXPECT_EQ(liveRemovals(), test.outcomes.count(ok));
        // Whether it fired or was dropped for being below 1, the countdown reads as nullopt
        // afterwards.
        EXPECT_EQ(processor->failureCountdown(), std::nullopt);
    }
}

TEST_F(FixturePhotoProcessorTest, HeldRemovalWaitsUntilReleasedThenRunsNormally)
{
    // The hold is armed before the call; once a removal takes it, isHeld turns true and holdsNext
    // turns false.
    processor->holdNext();
    const auto held = removal("a");
    EXPECT_EQ(outcome(held, 100), "held");
    EXPECT_TRUE(processor->isHeld());
    EXPECT_FALSE(processor->holdsNext());
    EXPECT_EQ(liveRemovals(), 0);

    // Only the next removal is held.
    EXPECT_EQ(outcome(removal("b")), "cutout:b");

    // Releasing lets the held call go on to the live processor, which makes two live removals
    // together with the unheld "b".
    processor->release();
    EXPECT_FALSE(processor->isHeld());
    EXPECT_EQ(outcome(held), "cutout:a");
    EXPECT_EQ(liveRemovals(), 2);
}

TEST_F(FixturePhotoProcessorTest, CancellingAHeldRemovalEndsItAsCancelledWithoutTheLiveCall)
{
    // Stopping before the call and stopping during the hold both end as cancelled without the live
    // call, so the live count is checked once, after both rounds.
    for (const bool stoppedBefore : { false, true }) {
        SCOPED_TRACE(stoppedBefore);
        std::stop_source stop;
        if (stoppedBefore)
            stop.request_stop();
        // Armed again each round, because the previous round's held call used up the hold.
        processor->holdNext();
        const auto held = removal("a", stop.get_token());
        if (!stoppedBefore) {
            EXPECT_EQ(outcome(held, 100), "held");
            stop.request_stop();
        }
        EXPECT_EQ(outcome(held), "cancelled");
        EXPECT_FALSE(processor->isHeld());
    }
    EXPECT_EQ(liveRemovals(), 0);
}

TEST_F(FixturePhotoProcessorTest, FailingRemovalLeavesThePendingHoldForTheNextOne)
{
    // With countdown 1 the failure comes first: the removal fails at once and does not take the
    // hold, which then catches the next removal.
    processor->setFailureCountdown(1);
    processor->holdNext();
    EXPECT_EQ(outcome(removal("a")), "no subject");
    EXPECT_TRUE(processor->holdsNext());

    const auto held = removal("b");
    EXPECT_EQ(outcome(held, 100), "held");
    processor->release();
    EXPECT_EQ(outcome(held), "cutout:b");
}

// A release with nothing held neither uses up the pending hold nor changes the countdown.
TEST_F(FixturePhotoProcessorTest, ReleaseWithNothingHeldChangesNothing)
{
    processor->setFailureCountdown(2);
    processor->holdNext();
    processor->release();
    EXPECT_FALSE(processor->isHeld());
    EXPECT_TRUE(processor->holdsNext());
    EXPECT_EQ(processor->failureCountdown(), 2);
}

// Each non-removal call finishes even with a hold armed and the countdown at 1, reaches the live
// processor in the order made, and leaves both the hold and the countdown in place.
TEST_F(FixturePhotoProcessorTest, OtherCallsAreNeitherCountedNorHeld)
{
    processor->setFailureCountdown(1);
    processor->holdNext();
    const QByteArray photo("p");
    const EditRecipe recipe;
    EXPECT_TRUE(finishes(processor->normalize(photo, {})));
    EXPECT_TRUE(finishes(processor->removePlainBackground(photo, {})));
    EXPECT_TRUE(finishes(processor->brush(photo, photo, BrushStroke {}, {})));
    EXPECT_TRUE(finishes(processor->render(photo, {}, {}, recipe, PhotoExportFormat::png, 64, {})));
    EXPECT_TRUE(finishes(processor->renderLayer(PreviewLayer::subject, photo, {}, recipe, 64, {})));
    EXPECT_EQ(live->calls(),
        (QList<Call> { Call::normalize, Call::removePlainBackground, Call::brush, Call::render, Call::renderLayer }));
    EXPECT_FALSE(processor->isHeld());
    EXPECT_TRUE(processor->holdsNext());
    EXPECT_EQ(processor->failureCountdown(), 1);
}

// Arming a second hold while a call is held lets the first held call finish, so at most one call
// waits at a time.
TEST_F(FixturePhotoProcessorTest, NoHeldRemovalIsLeftWaitingForEver)
{
    // A second hold lets the first held call go on.
    processor->holdNext();
    const auto first = removal("a");
    processor->holdNext();
    const auto second = removal("b");
    EXPECT_EQ(outcome(first), "cutout:a");
    EXPECT_EQ(outcome(second, 100), "held");
    EXPECT_TRUE(processor->isHeld());

    // So does the processor going away.
    processor.reset();
    // Destroying the wrapper lets the last held call finish through the live processor, which the
    // fixture still keeps alive.
    EXPECT_EQ(outcome(second), "cutout:b");
}

} // namespace
