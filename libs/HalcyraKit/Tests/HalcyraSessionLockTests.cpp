#include "HalcyraSessionLock.h"
#include "MemorySessionStore.h"

#include "JsonCoding.h"

#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

using namespace HalcyraKit;

namespace {

constexpr double start = 800'000'000;

// The lock's clock and pause: each pause moves the clock 10 ms on and may run a step of the
// test (another holder unlocking, say) at a given pause.
struct FakeTime {
    double seconds = start;
    int pauses = 0;
    std::function<void(int)> onPause;

    HalcyraSessionLock lock(std::shared_ptr<HalcyraLockSlot> slot)
    {
        return HalcyraSessionLock(
            std::move(slot), [this] { return Platform::dateFromReferenceSeconds(seconds); },
            [this] {
                seconds += 0.01;
                ++pauses;
                if (onPause)
                    onPause(pauses);
            });
    }
};

QByteArray holderAt(double seconds)
{
    return HalcyraLockHolder { QUuid::createUuid(), Platform::dateFromReferenceSeconds(seconds) }.encoded();
}

// Error lines written to the session log while it lives; the handler is process-wide, so the
// lines sit in one process-wide list.
class SessionLog {
public:
    SessionLog()
    {
        clear();
        m_previous = qInstallMessageHandler(capture);
    }
    ~SessionLog() { qInstallMessageHandler(m_previous); }

    QStringList lines() const
    {
        std::lock_guard lock(mutex());
        return captured();
    }

private:
    static void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtCriticalMsg && QLatin1String(context.category) == QLatin1String("com.vexlo.halcyra.session")) {
            std::lock_guard lock(mutex());
            captured().append(message);
        }
    }
    static void clear()
    {
        std::lock_guard lock(mutex());
        captured().clear();
    }
    static std::mutex& mutex()
    {
        static std::mutex shared;
        return shared;
    }
    static QStringList& captured()
    {
        static QStringList shared;
        return shared;
    }

    QtMessageHandler m_previous = nullptr;
};

// A slot whose answers the test scripts: every add gives what `answer` gives, removals are
// counted and do nothing.
struct ScriptedSlot final : HalcyraLockSlot {
    explicit ScriptedSlot(std::function<HalcyraLockAddition()> answer)
        : addition(std::move(answer))
    {
    }
    HalcyraLockAddition add(const QByteArray&) override
    {
        ++adds;
        return addition();
    }
    void remove(const QByteArray&) override { ++removals; }

    std::function<HalcyraLockAddition()> addition;
    int adds = 0;
    int removals = 0;
};

class HalcyraSessionLockTests : public testing::Test {
protected:
    FakeTime time;
    SessionLog log;
    std::shared_ptr<MemoryLockSlot> slot = std::make_shared<MemoryLockSlot>();
};

TEST_F(HalcyraSessionLockTests, FreeSlotIsTakenWithTheHolderWritten)
{
    const HalcyraSessionLease lease = time.lock(slot).acquireNow();
    ASSERT_TRUE(lease.holder);
    EXPECT_EQ(slot->holder(), lease.holder) << "the lease keeps exactly the bytes written";
    EXPECT_EQ(time.pauses, 0);

    const auto json = nlohmann::json::parse(lease.holder->toStdString());
    ASSERT_EQ(json.size(), 2u);
    EXPECT_TRUE(json.at("since").is_number());
    EXPECT_DOUBLE_EQ(json.at("since").get<double>(), start);
    const QString id = QString::fromStdString(json.at("id").get<std::string>());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")).match(id).hasMatch())
        << id.toStdString();

    HalcyraSessionLock::release(*slot, lease);
    EXPECT_EQ(slot->holder(), std::nullopt);
    HalcyraSessionLock::release(*slot, HalcyraSessionLease {});
    EXPECT_EQ(slot->holder(), std::nullopt) << "a lease without holder is inert";
}

TEST_F(HalcyraSessionLockTests, LiveHolderIsWaitedForUntilItUnlocks)
{
    const QByteArray other = holderAt(start - 3);
    ASSERT_EQ(slot->add(other), HalcyraLockAddition(HalcyraLockAdded {}));
    time.onPause = [&](int pause) {
        if (pause == 7)
            slot->remove(other);
    };
    const HalcyraSessionLease lease = time.lock(slot).acquireNow();
    ASSERT_TRUE(lease.holder);
    EXPECT_EQ(slot->holder(), lease.holder);
    EXPECT_EQ(time.pauses, 7);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(HalcyraSessionLockTests, StaleOrUndecodableHolderIsPushedOutWithoutAPause)
{
    const struct {
        const char* what;
        QByteArray holder;
    } cases[] = {
        { "6 s old", holderAt(start - 6) },
        { "6 s ahead", holderAt(start + 6) },
        { "not JSON", "{\"id\":" },
        { "no since", R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF"})" },
        { "braced id", R"({"id":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}","since":800000000})" },
        { "array", "[]" },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        time = FakeTime {};
        slot = std::make_shared<MemoryLockSlot>();
        ASSERT_EQ(slot->add(item.holder), HalcyraLockAddition(HalcyraLockAdded {}));
        const HalcyraSessionLease lease = time.lock(slot).acquireNow();
        ASSERT_TRUE(lease.holder);
        EXPECT_EQ(slot->holder(), lease.holder);
        EXPECT_EQ(time.pauses, 0);
    }
}

TEST_F(HalcyraSessionLockTests, HolderExactlyFiveSecondsOldStillCounts)
{
    ASSERT_EQ(slot->add(holderAt(start - 5)), HalcyraLockAddition(HalcyraLockAdded {}));
    const HalcyraSessionLease lease = time.lock(slot).acquireNow();
    ASSERT_TRUE(lease.holder);
    EXPECT_EQ(time.pauses, 1) << "pushed out once it is past 5 seconds, one pause later";
}

// Two acquisitions in a row without unlocking: the second pushes the first out once it is over
// 5 seconds old, and the first holder's late unlock leaves the second's holder alone.
TEST_F(HalcyraSessionLockTests, ForgottenHolderIsPushedOutAndItsLateUnlockIsHarmless)
{
    const HalcyraSessionLease first = time.lock(slot).acquireNow();
    const HalcyraSessionLease second = time.lock(slot).acquireNow();
    ASSERT_TRUE(first.holder && second.holder);
    EXPECT_NE(first, second);
    EXPECT_EQ(time.pauses, 501);
    HalcyraSessionLock::release(*slot, first);
    EXPECT_EQ(slot->holder(), second.holder);
}

// Holders that never go: one that cannot be read is waited for; a stale or undecodable one
// whose removal has no effect (a lock item some other writer left without the matching
// fingerprint) is removed once and then waited for; writers that leave a new stale holder at
// every attempt are pushed out again and again, but only until the deadline.
TEST_F(HalcyraSessionLockTests, HolderThatNeverGoesEndsAtTheDeadline)
{
    const QByteArray stale = holderAt(start - 60);
    const struct {
        const char* what;
        std::function<HalcyraLockAddition(FakeTime&)> answer;
        int removals;
    } cases[] = {
        { "unreadable", [](FakeTime&) { return HalcyraLockHeld { std::nullopt }; }, 0 },
        { "stale, stays", [&](FakeTime&) { return HalcyraLockHeld { stale }; }, 1 },
        { "undecodable, stays", [](FakeTime&) { return HalcyraLockHeld { QByteArray("garbage") }; }, 1 },
        { "new stale holder every attempt",
            [](FakeTime& time) {
                time.seconds += 0.001;
                return HalcyraLockHeld { holderAt(time.seconds - 60) };
            },
            15'000 },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        time = FakeTime {};
        SessionLog log;
        auto held = std::make_shared<ScriptedSlot>([&] { return item.answer(time); });
        const HalcyraSessionLease lease = time.lock(held).acquireNow();
        EXPECT_EQ(lease, HalcyraSessionLease {});
        EXPECT_NEAR(time.seconds - start, 15, 0.011);
        EXPECT_NEAR(held->removals, item.removals, 1);
        EXPECT_EQ(log.lines(), QStringList { QStringLiteral("The session lock stayed held; going ahead without it") });
    }
}

TEST_F(HalcyraSessionLockTests, WriteFailureGoesAheadAtOnce)
{
    auto failing = std::make_shared<ScriptedSlot>([] { return HalcyraLockFailed { -25308 }; });
    const HalcyraSessionLease lease = time.lock(failing).acquireNow();
    EXPECT_EQ(lease, HalcyraSessionLease {});
    EXPECT_EQ(failing->adds, 1);
    EXPECT_EQ(time.pauses, 0);
    EXPECT_EQ(log.lines(),
        QStringList { QStringLiteral("The session lock could not be written (-25308); going ahead without it") });
}

// The store's lock runs away from the caller and, with the real clock, a second taker waits
// until the first gives the lock back.
TEST_F(HalcyraSessionLockTests, StoreLockWaitsForTheHolderOnItsOwnThread)
{
    MemorySessionStore store;
    const HalcyraSessionLease first = store.lock().result();
    ASSERT_TRUE(first.holder);
    QFuture<HalcyraSessionLease> second = store.lock();
    QThread::msleep(50);
    EXPECT_FALSE(second.isFinished());
    store.unlock(first);
    const HalcyraSessionLease taken = second.result();
    ASSERT_TRUE(taken.holder);
    EXPECT_EQ(store.lockSlot().holder(), taken.holder);
    store.unlock(taken);
    EXPECT_EQ(store.lockSlot().holder(), std::nullopt);
}

} // namespace
