#include "CommandChannel.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

using namespace SkerrowKit;
using Budget = CommandChannel::Budget;

namespace {

const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);

// A track whose cost is exactly `cost` bytes (at least 256).
Command trackCosting(std::int64_t cost, const QString& name = QString())
{
    Command::Track track { name, {}, QString(), epoch };
    track.screen = QString(cost - 256 - name.size(), QLatin1Char('s'));
    return track;
}

TEST(CommandChannel, BudgetRefusesCostlyCommandsButNeverSteeringOnes)
{
    CommandChannel channel;
    for (int i = 0; i < 1024; ++i)
        channel.yield(trackCosting(256));
    EXPECT_EQ(channel.budget(), (Budget { 1024, 1024 * 256, 0 }));

    channel.yield(trackCosting(256));
    EXPECT_EQ(channel.budget().dropped, 1);
    channel.yield(Command::Flush {});
    channel.yield(Command::SetConsent { false, 2, epoch });
    channel.yield(Command::Shutdown {});
    EXPECT_EQ(channel.budget(), (Budget { 1024, 1024 * 256, 1 }));

    // The steering commands were queued behind the accepted ones, and the refused one is gone.
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(channel.tryNext()->command.as<Command::Track>());
    EXPECT_TRUE(channel.tryNext()->command.as<Command::Flush>());
    EXPECT_TRUE(channel.tryNext()->command.as<Command::SetConsent>());
    EXPECT_TRUE(channel.tryNext()->command.as<Command::Shutdown>());
    EXPECT_FALSE(channel.tryNext());
    EXPECT_EQ(channel.budget(), (Budget { 0, 0, 1 }));

    // The worker reads and clears the refusals in one step.
    EXPECT_EQ(channel.takeDropped(), 1);
    EXPECT_EQ(channel.takeDropped(), 0);
}

TEST(CommandChannel, ByteLimit)
{
    struct Case {
        const char* name;
        std::int64_t queued; // bytes already accepted
        std::int64_t cost;
        bool accepted;
    };
    constexpr std::int64_t max = 4'194'304;
    const Case cases[] = {
        { "one byte over the limit on an empty channel", 0, max + 1, false },
        { "exactly the limit on an empty channel", 0, max, true },
        { "exactly what is left", max - 1000, 1000, true },
        { "one byte more than is left", max - 1000, 1001, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandChannel channel;
        if (c.queued > 0)
            channel.yield(trackCosting(c.queued));
        channel.yield(trackCosting(c.cost));
        const Budget budget = channel.budget();
        EXPECT_EQ(budget.dropped, c.accepted ? 0 : 1);
        EXPECT_EQ(budget.bytes, c.queued + (c.accepted ? c.cost : 0));
    }
}

TEST(CommandChannel, TakingFreesTheBudgetBeforeTheCommandIsHandled)
{
    CommandChannel channel(2, 10'000);
    channel.yield(trackCosting(300, "a"));
    channel.yield(trackCosting(300, "b"));
    channel.yield(trackCosting(300, "c")); // refused: two are waiting
    const auto taken = channel.next();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->cost, 300);
    EXPECT_EQ(taken->command.as<Command::Track>()->name, "a");
    // While "a" is being handled there is room for one more.
    channel.yield(trackCosting(300, "d"));
    EXPECT_EQ(channel.budget(), (Budget { 2, 600, 1 }));
    EXPECT_EQ(channel.next()->command.as<Command::Track>()->name, "b");
    EXPECT_EQ(channel.next()->command.as<Command::Track>()->name, "d");
}

TEST(CommandChannel, FinishedChannelRefusesWithoutCountingAndResumesWaiters)
{
    CommandChannel channel;
    channel.yield(trackCosting(400, "kept"));
    Command::Flush flush;
    const QFuture<void> flushed = flush.done.future();
    channel.finish();
    channel.yield(trackCosting(400, "late"));
    channel.yield(std::move(flush));
    EXPECT_EQ(channel.budget(), (Budget { 1, 400, 0 }));
    // Nobody will handle the flush, so whoever waits on it is let go at once.
    EXPECT_TRUE(flushed.isFinished());

    // What was accepted before can still be taken; then the consumer's loop ends.
    EXPECT_EQ(channel.next()->command.as<Command::Track>()->name, "kept");
    EXPECT_FALSE(channel.next());
    EXPECT_EQ(channel.budget(), (Budget {}));

    // Even with the budget full, a command after the end is no refusal to report: nothing
    // was lost to capacity.
    CommandChannel full(1, 10'000);
    full.yield(trackCosting(300));
    full.finish();
    full.yield(trackCosting(300));
    EXPECT_EQ(full.budget(), (Budget { 1, 300, 0 }));
}

TEST(CommandChannel, WaitingConsumerWakesForCommandsFinishAndStop)
{
    CommandChannel channel;
    std::vector<QString> taken;
    std::thread consumer([&] {
        while (auto pending = channel.next())
            taken.push_back(pending->command.as<Command::Track>()->name);
    });
    channel.yield(trackCosting(300, "one"));
    channel.yield(trackCosting(300, "two"));
    channel.finish();
    consumer.join();
    EXPECT_EQ(taken, (std::vector<QString> { "one", "two" }));

    CommandChannel idle;
    std::stop_source stop;
    std::thread waiting([&] { EXPECT_FALSE(idle.next(stop.get_token())); });
    stop.request_stop();
    waiting.join();
}

TEST(CommandChannel, RefusalCountSaturates)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(CommandChannel::countingRefusal(0), 1);
    EXPECT_EQ(CommandChannel::countingRefusal(max - 1), max);
    EXPECT_EQ(CommandChannel::countingRefusal(max), max);
}

// Producers on several threads and a consumer at once: every accepted command arrives once, in
// each producer's own order, and the budget ends balanced.
TEST(CommandChannel, ConcurrentProducersKeepTheirOrderAndTheBudgetBalances)
{
    constexpr int producers = 6;
    constexpr int perProducer = 5000;
    CommandChannel channel(64, 64 * 300);
    std::vector<std::vector<int>> seen(producers);
    std::thread consumer([&] {
        while (auto pending = channel.next()) {
            const auto* track = pending->command.as<Command::Track>();
            const auto& attributes = track->attributes;
            seen[std::size_t(std::get<std::int64_t>(attributes.at("p").value))].push_back(
                int(std::get<std::int64_t>(attributes.at("i").value)));
        }
    });
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                channel.yield(Command::Track { "t", { { "p", p }, { "i", i } }, QString(), epoch });
        });
    for (auto& thread : threads)
        thread.join();
    channel.finish();
    consumer.join();

    std::size_t arrived = 0;
    for (const auto& numbers : seen) {
        arrived += numbers.size();
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
        EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
    }
    const Budget budget = channel.budget();
    EXPECT_EQ(budget.count, 0);
    EXPECT_EQ(budget.bytes, 0);
    EXPECT_EQ(std::int64_t(arrived) + budget.dropped, std::int64_t(producers) * perProducer);
}

} // namespace
