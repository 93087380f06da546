/*
 * Checks that the lifecycle observer turns Qt application-state changes and the quit signal into
 * hook calls. It forwards a change only when the state really changes, and only while the factory
 * supplies an instance and the observer is alive. Memory pressure is observed only when the given
 * pressure file exists. Separate checks cover parsing of the kernel memory tables.
 */
#include "AppLifecycleObserver.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace SkerrowKit;

namespace {

// Records each hook call as a short word so a test can compare the full ordered sequence.
class RecordingHooks final : public LifecycleHooks {
public:
    QStringList calls;
    void didBecomeActive() override { calls.append("active"); }
    void didEnterBackground() override { calls.append("background"); }
    void willTerminate() override { calls.append("terminate"); }
    void didReceiveMemoryWarning() override { calls.append("memory"); }
};

void changeState(Qt::ApplicationState state)
{
    // Emits the signal directly instead of changing the real platform state, so tests run
    // offscreen.
    emit qGuiApp->applicationStateChanged(state);
}

void quit()
{
    // What the application emits as its event loop ends.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
}

// The initial Inactive change, and whatever it triggers, is cleared away. After that, the repeated
// Active adds nothing, going from active through inactive to hidden adds one "background",
// returning adds "active", and quitting adds "terminate".
TEST(AppLifecycleObserver, ApplicationStateChangesCallTheHooksInOrder)
{
    auto hooks = std::make_shared<RecordingHooks>();
    const auto observer = AppLifecycleObserver::install([hooks] { return hooks; });
    changeState(Qt::ApplicationInactive);
    hooks->calls.clear();
    changeState(Qt::ApplicationActive);
    changeState(Qt::ApplicationActive);
    changeState(Qt::ApplicationInactive);
    changeState(Qt::ApplicationHidden);
    changeState(Qt::ApplicationActive);
    quit();
    EXPECT_EQ(hooks->calls, (QStringList { "active", "background", "active", "terminate" }));
}

TEST(AppLifecycleObserver, NothingIsForwardedWithoutAnInstanceOrAfterRelease)
{
    std::shared_ptr<RecordingHooks> launched;
    // The factory returns a null pointer at first, so those changes have no instance to reach.
    auto observer = AppLifecycleObserver::install([&launched] { return launched; });
    changeState(Qt::ApplicationInactive);
    changeState(Qt::ApplicationActive);
    quit();

    launched = std::make_shared<RecordingHooks>();
    // Once the observer is released, later changes must not reach the instance the factory now
    // returns.
    observer.reset();
    changeState(Qt::ApplicationInactive);
    changeState(Qt::ApplicationActive);
    quit();
    EXPECT_TRUE(launched->calls.isEmpty());
}

TEST(AppLifecycleObserver, WithoutPressureInformationMemoryIsNotObserved)
{
    QTemporaryDir folder;
    // The pressure path points at a file that does not exist, so the observer reports that it is
    // not watching memory.
    const auto observer = AppLifecycleObserver::install(
        [] { return std::shared_ptr<LifecycleHooks>(); }, folder.filePath("no-such-pressure-file"));
    EXPECT_FALSE(observer->observesMemoryPressure());
}

TEST(ProcessMemory, FiguresFromTheKernelTables)
{
    struct Case {
        const char* name;
        QByteArray status;
        std::uint64_t footprint;
    };
    // The footprint is the resident and swapped kilobytes times 1024: (2048 + 16) × 1024 =
    // 2113536. A key that merely starts with VmRSS is ignored, and an unreadable figure gives 0.
    const Case cases[] = {
        { "resident and swapped", "Name:\tcorvia\nVmRSS:\t  2048 kB\nVmSwap:\t    16 kB\n", (2048 + 16) * 1024 },
        { "no swap line", "VmRSS:\t100 kB\n", 100 * 1024 },
        { "a key that only starts alike", "VmRSSx:\t100 kB\nVmSwap: 1 kB\n", 1024 },
        { "kernel thread without memory lines", "Name:\tkthreadd\n", 0 },
        { "damaged figure", "VmRSS:\tlots kB\n", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProcessMemory::footprintFromStatus(c.status), c.footprint) << c.name;

    // MemAvailable is used, not MemFree: 4000 kB gives 4096000 bytes, and without that line the
    // result is 0.
    EXPECT_EQ(ProcessMemory::availableFromMeminfo("MemTotal: 8000 kB\nMemFree: 10 kB\nMemAvailable:    4000 kB\n"),
        4000u * 1024);
    EXPECT_EQ(ProcessMemory::availableFromMeminfo("MemTotal: 8000 kB\n"), 0u);
    EXPECT_GT(ProcessMemory::footprint(), 0u);
    EXPECT_GT(ProcessMemory::available(), 0u);
}

} // namespace
