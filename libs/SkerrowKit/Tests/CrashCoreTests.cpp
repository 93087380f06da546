/*
 * Tests the crash core through its C interface: the breadcrumb ring and the state record, the
 * frame-pointer walk over a fabricated stack, sampling of a live spinning thread, installing and
 * the image table file, and debugger detection. Ring and state tests work on heap copies set up by
 * swc_ring_init and swc_state_init, so they need no install. Install state is process-wide, so the
 * install tests start with swc_uninstall and end uninstalled. Stack samples are checked against
 * addr2line, and the image table against readelf and /proc/self/maps, so these checks run those
 * tools as child processes.
 */
#include "HTTPTestServer.h"
#include "skerrow_crash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <functional>
#include <link.h>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Reads a fixed text slot up to its first NUL but never past SWC_TEXT_BYTES, so a slot filled to
// the end without a terminator is still read within bounds.
std::string textOf(const char* slot)
{
    return std::string(slot, strnlen(slot, SWC_TEXT_BYTES));
}

// Every ring test needs swc_ring_init before its first append; this helper allocates the ring on
// the heap and initialises it.
std::unique_ptr<swc_breadcrumb_ring> freshRing()
{
    auto ring = std::make_unique<swc_breadcrumb_ring>();
    swc_ring_init(ring.get());
    return ring;
}

TEST(CrashCoreRing, AppendsWrapAroundAndReadOldestFirst)
{
    auto ring = freshRing();
    // 101 appends into a ring of 100: the last one overwrites slot 0, so next becomes 101 mod 100
    // = 1 and count stays at the capacity.
    for (int i = 0; i < 101; ++i)
        swc_ring_append(ring.get(), 1000 + i, ("step " + std::to_string(i)).c_str(), "Library");
    EXPECT_EQ(ring->count, 100u);
    EXPECT_EQ(ring->next, 1u);
    ASSERT_NE(swc_ring_entry(ring.get(), 0), nullptr);
    // Index 0 is the oldest surviving entry, not slot 0: step 0 (wall 1000) was overwritten, so
    // the oldest is step 1 at 1001, and index 99 is the newest, step 100.
    EXPECT_EQ(swc_ring_entry(ring.get(), 0)->wall_ms, 1001u);
    EXPECT_EQ(textOf(swc_ring_entry(ring.get(), 99)->name), "step 100");
    // An index at or beyond count yields null rather than a wrapped entry.
    EXPECT_EQ(swc_ring_entry(ring.get(), 100), nullptr);
}

TEST(CrashCoreRing, TextsAreCutAndNullTextsAreEmpty)
{
    auto ring = freshRing();
    const std::string longName(100, 'n');
    // A null screen text is stored as an empty string rather than rejected.
    swc_ring_append(ring.get(), 5, longName.c_str(), nullptr);
    const swc_breadcrumb* entry = swc_ring_entry(ring.get(), 0);
    ASSERT_NE(entry, nullptr);
    // The 100-character name keeps only 63 characters, leaving room for the terminating NUL in the
    // fixed slot.
    EXPECT_EQ(textOf(entry->name), longName.substr(0, 63));
    EXPECT_EQ(textOf(entry->screen), "");
}

TEST(CrashCoreRing, DamagedCapacityReadsNothingAndIsRepairedByTheNextAppend)
{
    // Every capacity other than 100 counts as damage; zero, one above the real size and the
    // all-ones value are tried.
    for (const std::uint32_t damaged : { 0u, 101u, 0xFFFFFFFFu }) {
        SCOPED_TRACE(damaged);
        auto ring = freshRing();
        for (int i = 0; i < 5; ++i)
            swc_ring_append(ring.get(), i, "old", "old");
        // Only the capacity field is spoiled; count and the five old entries stay as they were.
        ring->capacity = damaged;
        // Reading refuses a ring whose capacity is not the expected one instead of indexing with
        // it.
        EXPECT_EQ(swc_ring_entry(ring.get(), 0), nullptr);
        // The append resets the ring before writing, so the five old entries are dropped and the
        // new one lands in slot 0 with count 1.
        swc_ring_append(ring.get(), 77, "new", "Editor");
        EXPECT_EQ(ring->capacity, 100u);
        EXPECT_EQ(ring->count, 1u);
        EXPECT_EQ(ring->entries[0].wall_ms, 77u);
        EXPECT_EQ(textOf(swc_ring_entry(ring.get(), 0)->name), "new");
        EXPECT_EQ(swc_ring_entry(ring.get(), 1), nullptr);
    }
}

TEST(CrashCoreState, TextSlotsSamplesAndExit)
{
    auto state = std::make_unique<swc_state>();
    // Filling with 0xAB first shows that swc_state_init sets every checked field itself rather
    // than relying on zeroed memory.
    std::memset(state.get(), 0xAB, sizeof *state);
    swc_state_init(state.get());
    EXPECT_EQ(std::memcmp(state->magic, "SWST", 4), 0);
    EXPECT_EQ(state->version, 1u);
    EXPECT_EQ(state->hang_sample_count, 0u);

    // Each case names the slot number passed to swc_state_set_text and the field expected to
    // change.
    struct Case {
        std::uint32_t slot;
        const char* text;
        char* expectedSlot;
        std::string expected;
    };
    const std::string hundred(100, 'x');
    // Slots 5 and 7 both land in last_screen; the hundred-character session id is cut to 63; the
    // null text clears install_id, which an earlier case had set, to empty.
    const Case cases[] = {
        { 0, "1.2", state->app_version, "1.2" },
        { 1, "45", state->build, "45" },
        { 2, "6.1.0", state->os_version, "6.1.0" },
        { 3, "install", state->install_id, "install" },
        { 4, hundred.c_str(), state->session_id, hundred.substr(0, 63) },
        { 5, "Library", state->last_screen, "Library" },
        { 7, "Editor", state->last_screen, "Editor" },
        { 3, nullptr, state->install_id, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        swc_state_set_text(state.get(), c.slot, c.text);
        EXPECT_EQ(textOf(c.expectedSlot), c.expected);
    }

    std::vector<std::uint64_t> frames(300);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = 0x1000 + i;
    // 300 frames are offered but the record holds at most 256; the first 256 are kept, so index
    // 255 holds 0x1000 + 255.
    swc_state_set_hang_sample(state.get(), frames.data(), 300);
    EXPECT_EQ(state->hang_sample_count, 256u);
    EXPECT_EQ(swc_state_hang_sample(state.get())[255], 0x1000u + 255);

    // After a clean exit was announced, a call to exit changes nothing.
    state->clean_exit = 1;
    // A marker that survives only if record_exit writes nothing.
    state->exit_sample[0] = 42;
    swc_state_record_exit(state.get());
    EXPECT_EQ(state->exit_called, 0u);
    EXPECT_EQ(state->exit_sample_count, 0u);
    EXPECT_EQ(state->exit_sample[0], 42u);

    // With no clean exit announced, record_exit marks the call and writes a sample of more than
    // one frame, overwriting the marker.
    state->clean_exit = 0;
    swc_state_record_exit(state.get());
    EXPECT_EQ(state->exit_called, 1u);
    EXPECT_GT(state->exit_sample_count, 1u);
    EXPECT_NE(swc_state_exit_sample(state.get())[0], 42u);
}

// A fabricated stack: frame records at chosen slots, each {caller's frame pointer, return
// address}, so that every shape of chain can be laid out.
struct FakeStack {
    // Sixteen-byte alignment of the array makes every slot address word aligned, so only a pointer
    // offset on purpose is misaligned.
    alignas(16) std::uint64_t words[64] = {};
    // The address of a slot as the walker sees it; at(64) is one past the array.
    std::uint64_t at(int slot) const { return std::uint64_t(&words[slot]); }
    // Lays out a frame record at slot: the caller's frame pointer in the first word and the return
    // address in the next, so slot can be at most 62.
    void frame(int slot, std::uint64_t next, std::uint64_t returnAddress)
    {
        words[slot] = next;
        words[slot + 1] = returnAddress;
    }
    // The walker may read only between lower and upper: the array's first byte and one past its
    // end.
    std::uint64_t lower() const { return at(0); }
    std::uint64_t upper() const { return at(64); }
};

TEST(CrashCoreStack, FrameWalkStopsAtEveryBrokenChain)
{
    // In every case pc 0x100 is passed and, when max allows, comes out first; lr is the link
    // register, with 0 meaning none.
    struct Case {
        const char* name;
        std::function<std::uint64_t(FakeStack&)> build; // answers the starting frame pointer
        std::uint64_t lr;
        std::uint32_t max;
        std::vector<std::uint64_t> expected;
    };
    // Traced example, chain of three: start at slot 4, read 0xA1, move up to slot 10, read 0xA2,
    // move up to slot 20, read 0xA3, stop on the zero next pointer, giving pc plus three returns.
    const std::vector<Case> cases = {
        { "chain of three",
            [](FakeStack& s) {
                s.frame(4, s.at(10), 0xA1);
                s.frame(10, s.at(20), 0xA2);
                s.frame(20, 0, 0xA3);
                return s.at(4);
            },
            0, 256, { 0x100, 0xA1, 0xA2, 0xA3 } },
        { "loop",
            [](FakeStack& s) {
                // Slot 10 points back down to slot 4: after 0xA2 the next frame lies below the
                // current one, so the walk stops instead of cycling.
                s.frame(4, s.at(10), 0xA1);
                s.frame(10, s.at(4), 0xA2);
                return s.at(4);
            },
            0, 256, { 0x100, 0xA1, 0xA2 } },
        { "self loop",
            [](FakeStack& s) {
                // A frame pointing at itself is not above the current one, so only its return
                // address is taken.
                s.frame(4, s.at(4), 0xA1);
                return s.at(4);
            },
            0, 256, { 0x100, 0xA1 } },
        { "runs downwards",
            [](FakeStack& s) {
                // The start at slot 20 points down to slot 10; its return address is taken but the
                // downward step ends the walk.
                s.frame(20, s.at(10), 0xA1);
                s.frame(10, s.at(30), 0xA2);
                return s.at(20);
            },
            0, 256, { 0x100, 0xA1 } },
        { "next frame out of bounds",
            [](FakeStack& s) {
                // Slot 63 is inside the array but its return-address word would sit at slot 64,
                // past upper, so that frame is never read.
                s.frame(4, s.at(63), 0xA1);
                return s.at(4);
            },
            0, 256, { 0x100, 0xA1 } },
        { "misaligned next frame",
            [](FakeStack& s) {
                // Four bytes past a slot is not word aligned, so the next frame is refused.
                s.frame(4, s.at(10) + 4, 0xA1);
                return s.at(4);
            },
            0, 256, { 0x100, 0xA1 } },
        { "zero return address", [](FakeStack& s) { return s.at(4); }, 0, 256, { 0x100 } },
        { "unusable start, link register",
            [](FakeStack& s) {
                // The start pointer is one byte off, so no frame is read at all; the link register
                // alone supplies the caller.
                s.frame(4, 0, 0xA1);
                return s.at(4) + 1;
            },
            0xB0, 256, { 0x100, 0xB0 } },
        { "link register inserted second",
            [](FakeStack& s) {
                // Expected here: the link register right after pc, then the chain's two return
                // addresses.
                s.frame(4, s.at(10), 0xA1);
                s.frame(10, 0, 0xA2);
                return s.at(4);
            },
            0xB0, 256, { 0x100, 0xB0, 0xA1, 0xA2 } },
        { "link register equal to first return",
            [](FakeStack& s) {
                // A link register equal to the first return address is written only once.
                s.frame(4, 0, 0xA1);
                return s.at(4);
            },
            0xA1, 256, { 0x100, 0xA1 } },
        { "capacity caps the walk",
            [](FakeStack& s) {
                // The cap of three is reached before the chain ends, so the walk returns exactly
                // three entries.
                s.frame(4, s.at(10), 0xA1);
                s.frame(10, s.at(20), 0xA2);
                s.frame(20, 0, 0xA3);
                return s.at(4);
            },
            0xB0, 3, { 0x100, 0xA1, 0xA2 } },
        { "capacity one", [](FakeStack& s) { return s.at(4); }, 0xB0, 1, { 0x100 } },
        { "capacity zero", [](FakeStack& s) { return s.at(4); }, 0xB0, 0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStack stack;
        const std::uint64_t fp = c.build(stack);
        // Eight slots are enough; no case expects more than four addresses.
        std::uint64_t out[8] = {};
        // The returned count bounds what is compared, so zeros left in out beyond it are ignored.
        const std::uint32_t n = swc_walk_frames(0x100, c.lr, fp, stack.lower(), stack.upper(), out, c.max);
        EXPECT_EQ(std::vector<std::uint64_t>(out, out + n), c.expected);
    }
}

// g_spinning tells the sampling thread that the spinner has entered its loop; g_keepSpinning lets
// the spinner leave.
std::atomic<bool> g_spinning { false };
std::atomic<bool> g_keepSpinning { true };

// noinline and C linkage keep a real frame with an unmangled name, which is the exact string
// addr2line must print for the assertion to match.
extern "C" __attribute__((noinline)) void skerrowTestSpinInKnownFunction()
{
    // A counter on the stack gives the function a frame of its own for the whole loop (a leaf
    // that needs none may run without one, and then its caller is not in the chain).
    volatile std::uint64_t iterations = 0;
    // Set only after the caller has published the thread id, so a waiter that sees this true also
    // sees a valid id.
    g_spinning = true;
    // Relaxed order is enough here: the loop only has to notice the flag eventually.
    while (g_keepSpinning.load(std::memory_order_relaxed))
        iterations = iterations + 1;
}

// Also noinline with C linkage, so its name comes back from addr2line as written.
extern "C" __attribute__((noinline)) void skerrowTestSpinCaller()
{
    skerrowTestSpinInKnownFunction();
    // The return address into this function is what frames[1] - 1 resolves to.
    asm volatile("" ::: "memory"); // keeps the call from becoming a tail jump
}

// The function an address of this process lies in, as addr2line names it. Code inlined there
// (the spinning loop's atomic load, say) has its own entries in the debug information, so the
// chain of inlined frames is asked for and the outermost, the real function, is taken.
QString functionAt(std::uint64_t address)
{
    // dladdr gives the object holding the address and its load base; addr2line needs the offset
    // inside that file, not the process address.
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || !info.dli_fname)
        return {};
    // Return addresses point just after their call; one byte back lies inside it.
    const std::uint64_t offset = address - std::uint64_t(info.dli_fbase);
    QProcess process;
    process.start(QStringLiteral("addr2line"),
        { QStringLiteral("-f"), QStringLiteral("-i"), QStringLiteral("-e"), QString::fromLocal8Bit(info.dli_fname),
            QStringLiteral("0x%1").arg(offset, 0, 16) });
    // Waits at most the shared test ceiling; a tool that never finishes leaves no output and so an
    // empty name.
    process.waitForFinished(HTTPKit::testHangCeilingMilliseconds);
    // A function line, then its file and line, for each frame from the innermost out.
    const QStringList lines
        = QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // With -i each frame prints a name line and a location line, so the second-to-last line is the
    // outermost function's name; fewer than two lines gives an empty string.
    return lines.size() >= 2 ? lines[lines.size() - 2] : QString();
}

// Samples a thread that first runs `prepare` (on itself) and then spins in the known functions;
// answers how many frames the sample holds. On a loaded machine the thread may not run within
// the sampler's 50 ms; that is a missed sample, not a wrong one, so it is asked a few times.
std::uint32_t sampleSpinningThread(const std::function<void()>& prepare, std::uint64_t* frames)
{
    // Both flags are globals shared by every call, so each call resets them first.
    g_keepSpinning = true;
    g_spinning = false;
    // Stored by the spinner before it spins; the atomics' default sequential order puts this store
    // before g_spinning turns true.
    std::atomic<pid_t> tid { 0 };
    std::thread spinner([&] {
        prepare();
        tid = pid_t(::syscall(SYS_gettid));
        skerrowTestSpinCaller();
        // Gives the thread's place back before it ends, so repeated calls do not use up places.
        swc_forget_thread_stack();
    });
    while (!g_spinning)
        std::this_thread::yield();
    std::uint32_t n = 0;
    // Retries only while nothing came back, at most five times.
    for (int attempt = 0; attempt < 5 && n == 0; ++attempt)
        n = swc_sample_thread(tid, frames, SWC_MAX_FRAMES);
    // Cleared only after sampling, so the thread is still inside the known functions when sampled.
    g_keepSpinning = false;
    spinner.join();
    return n;
}

TEST(CrashCoreStack, SampleOfASpinningThreadResolvesToItsFunctions)
{
    std::uint64_t frames[SWC_MAX_FRAMES] = {};
    // Thread id 0 is refused with no frames.
    EXPECT_EQ(swc_sample_thread(0, frames, SWC_MAX_FRAMES), 0u);
    // Sampling the calling thread itself also yields nothing.
    EXPECT_EQ(swc_sample_thread(pid_t(::syscall(SYS_gettid)), frames, SWC_MAX_FRAMES), 0u);

    // The spinner records its stack first, which lets the sample go beyond the program counter;
    // the next test shows the one-frame result without it.
    const std::uint32_t n = sampleSpinningThread([] { swc_record_thread_stack(); }, frames);

    // At least the program counter and one return address are needed for the two checks.
    ASSERT_GE(n, 2u);
    EXPECT_EQ(functionAt(frames[0]).toStdString(), "skerrowTestSpinInKnownFunction");
    // A return address points just after the call; one byte back falls inside
    // skerrowTestSpinCaller even if the call is its last instruction.
    EXPECT_EQ(functionAt(frames[1] - 1).toStdString(), "skerrowTestSpinCaller");
}

TEST(CrashCoreStack, ThreadsThatComeAndGoGiveTheirPlacesBack)
{
    // Far more threads than there are places, one after another, as a process that starts and
    // ends its workers over a long session would run them.
    for (int round = 0; round < 100; ++round) {
        // Each record call returns 1 while the thread holds a place, so two calls sum to 2.
        int recorded = 0;
        std::thread([&] {
            recorded = swc_record_thread_stack();
            // Recording again keeps the one place.
            recorded += swc_record_thread_stack();
            // Releasing the place before the thread ends lets a hundred rounds pass with far fewer
            // places.
            swc_forget_thread_stack();
        }).join();
        ASSERT_EQ(recorded, 2) << "round " << round;
    }

    // A thread that gave its place back is still sampled safely: by its program counter alone.
    std::uint64_t frames[SWC_MAX_FRAMES] = {};
    const std::uint32_t n = sampleSpinningThread(
        [] {
            swc_record_thread_stack();
            swc_forget_thread_stack();
        },
        frames);
    // Exactly one frame: the program counter, without any stack walk.
    EXPECT_EQ(n, 1u);
}

// Empty when the file cannot be opened, which readTable treats like a file too short for a header.
std::vector<std::uint8_t> fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return { data.begin(), data.end() };
}

// 0 when stat fails; the tests use a changed inode as proof that the file was replaced by a new
// one.
ino_t inodeOf(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

TEST(CrashCoreInstall, InstallWritesTheTableOnceUntilUninstalled)
{
    // Install state is process-wide; an earlier test may have left it installed.
    swc_uninstall();
    QTemporaryDir dir;
    // Null options and options with a null path are both rejected with EINVAL.
    EXPECT_EQ(swc_install(nullptr), EINVAL);
    const swc_options noPath { nullptr };
    EXPECT_EQ(swc_install(&noPath), EINVAL);

    const swc_options empty { "" };
    // An empty path still installs, and a refresh then writes no file anywhere in the folder.
    EXPECT_EQ(swc_install(&empty), 0);
    swc_refresh_images();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
    swc_uninstall();

    const QByteArray first = QFile::encodeName(dir.filePath(QStringLiteral("images.swimg")));
    const QByteArray second = QFile::encodeName(dir.filePath(QStringLiteral("other.swimg")));
    const swc_options firstOptions { first.constData() };
    const swc_options secondOptions { second.constData() };
    ASSERT_EQ(swc_install(&firstOptions), 0);
    // Install records the calling thread as the main thread.
    EXPECT_EQ(swc_main_thread(), pid_t(::syscall(SYS_gettid)));
    const ino_t written = inodeOf(dir.filePath(QStringLiteral("images.swimg")));
    EXPECT_NE(written, 0u);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("images.swimg.tmp"))));

    // Installed already: nothing happens, not even with another path.
    EXPECT_EQ(swc_install(&secondOptions), 0);
    EXPECT_EQ(inodeOf(dir.filePath(QStringLiteral("images.swimg"))), written);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("other.swimg"))));
    // Nothing was loaded since: the periodic check leaves the table alone.
    EXPECT_EQ(swc_refresh_images_if_changed(), 0);

    // A newly loaded object makes the periodic check rewrite it: the first of some common system
    // libraries that this process has not loaded yet (what is loaded depends on what links here).
    void* handle = nullptr;
    // An already loaded candidate is skipped: RTLD_NOLOAD returns a handle only for a loaded
    // object, and dlclose drops the reference that call added.
    for (const char* name : { "libexpat.so.1", "libbz2.so.1.0", "liblzma.so.5", "libcap.so.2", "libattr.so.1" }) {
        if (void* loaded = dlopen(name, RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(loaded);
            continue;
        }
        // The first candidate not yet loaded is loaded, which changes the process's list of
        // objects.
        handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle)
            break;
    }
    ASSERT_NE(handle, nullptr);
    // 1 means the table was rewritten; the inode change confirms a new file, and the next check
    // finds nothing new.
    EXPECT_EQ(swc_refresh_images_if_changed(), 1);
    EXPECT_NE(inodeOf(dir.filePath(QStringLiteral("images.swimg"))), written);
    EXPECT_EQ(swc_refresh_images_if_changed(), 0);

    swc_uninstall();
    // After uninstall the periodic check does nothing even though objects could have changed.
    EXPECT_EQ(swc_refresh_images_if_changed(), 0);
    const ino_t beforeReinstall = inodeOf(dir.filePath(QStringLiteral("images.swimg")));
    // Reinstalling writes the table again although the file already exists.
    ASSERT_EQ(swc_install(&firstOptions), 0);
    EXPECT_NE(inodeOf(dir.filePath(QStringLiteral("images.swimg"))), beforeReinstall);
    swc_uninstall();
    dlclose(handle);
}

// A loaded object as the loader would describe it: an optional build-identifier note and an
// optional executable segment.
struct FakeObject {
    // Holds the note bytes; the note segment's address points into this buffer, so the object must
    // outlive info.
    std::vector<std::uint8_t> note;
    std::vector<ElfW(Phdr)> segments;
    std::string name;
    dl_phdr_info info {};

    // Pretended load base: dlpi_addr plus a segment's p_vaddr gives its address, so the code
    // segment at 0x1000 lies at 0x11000.
    static constexpr std::uint64_t loadAddress = 0x10000;

    FakeObject(int identifierBytes, bool executable, std::string objectName)
        : name(std::move(objectName))
    {
        if (identifierBytes > 0) {
            // Name size 4 covers GNU and its NUL; the descriptor is the identifier, padded to a
            // multiple of 4, so 8 bytes stay 8 and 5 would take 8.
            const ElfW(Nhdr) header { 4, ElfW(Word)(identifierBytes), NT_GNU_BUILD_ID };
            note.resize(sizeof header + 4 + ((identifierBytes + 3) & ~3));
            std::memcpy(note.data(), &header, sizeof header);
            std::memcpy(note.data() + sizeof header, "GNU", 4);
            // Identifier bytes run 1, 2, 3 and so on, so the expected hex reads 01 02 03 onwards.
            for (int i = 0; i < identifierBytes; ++i)
                note[sizeof header + 4 + i] = std::uint8_t(i + 1);
            ElfW(Phdr) segment {};
            segment.p_type = PT_NOTE;
            // Chosen so that the load address plus p_vaddr is the note buffer's real address in
            // this process.
            segment.p_vaddr = ElfW(Addr)(note.data()) - loadAddress;
            segment.p_memsz = note.size();
            segment.p_align = 4;
            segments.push_back(segment);
        }
        // A read-only segment at offset 0 is present in every object; it carries no code.
        ElfW(Phdr) data {};
        data.p_type = PT_LOAD;
        data.p_flags = PF_R;
        data.p_vaddr = 0;
        data.p_memsz = 0x500;
        segments.push_back(data);
        // Only this segment has PF_X, so it alone can supply the code range.
        if (executable) {
            ElfW(Phdr) text {};
            text.p_type = PT_LOAD;
            text.p_flags = PF_R | PF_X;
            text.p_vaddr = 0x1000;
            text.p_memsz = 0x2345;
            segments.push_back(text);
        }
        info.dlpi_addr = loadAddress;
        info.dlpi_name = name.c_str();
        info.dlpi_phdr = segments.data();
        info.dlpi_phnum = ElfW(Half)(segments.size());
    }
};

TEST(CrashCoreImages, RecordsFromTheLoadersDescription)
{
    struct Case {
        const char* title;
        int identifierBytes;
        bool executable;
        bool written;
        QString identifierHex;
        std::uint64_t base;
        std::uint64_t size;
    };
    // Only 16 identifier bytes are kept: twenty bytes 01 to 14 give 01 to 10, and eight bytes are
    // padded with zeros.
    const QString twenty = QStringLiteral("0102030405060708090a0b0c0d0e0f10");
    // Without an executable segment the base is the load address and the size 0; with neither a
    // build id nor code no record is written.
    const Case cases[] = {
        { "build id and code", 20, true, true, twenty, FakeObject::loadAddress + 0x1000, 0x2345 },
        { "short build id, no code", 8, false, true, QStringLiteral("01020304050607080000000000000000"),
            FakeObject::loadAddress, 0 },
        { "code, no build id", 0, true, true, QString(32, QLatin1Char('0')), FakeObject::loadAddress + 0x1000, 0x2345 },
        { "neither", 0, false, false, {}, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A 300-character path is cut to 255 characters, leaving room for the NUL.
        FakeObject object(c.identifierBytes, c.executable, std::string(300, 'p'));
        swc_image_record record;
        ASSERT_EQ(swc_image_record_from(&object.info, &record), c.written ? 1 : 0);
        if (!c.written)
            continue;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(record.identifier), 16).toHex(), c.identifierHex);
        EXPECT_EQ(record.text_base, c.base);
        EXPECT_EQ(record.text_size, c.size);
        EXPECT_EQ(std::string(record.path), std::string(255, 'p'));
    }
}

// One row of the table file in test terms: identifier as hex, code base and size, and path.
struct TableImage {
    QString identifierHex;
    std::uint64_t base = 0;
    std::uint64_t size = 0;
    QString path;
};

std::vector<TableImage> readTable(const QString& path)
{
    const std::vector<std::uint8_t> data = fileBytes(path);
    std::vector<TableImage> images;
    // Shorter than the 16-byte header: no images.
    if (data.size() < 16)
        return images;
    swc_image_header header;
    std::memcpy(&header, data.data(), 16);
    // Stops at the header's count or at the first record not wholly in the file; with count 5 and
    // 600 bytes, records end at 304 and 592, a third would end at 880, so two are read.
    for (std::uint32_t i = 0; i < header.count && 16 + (i + 1) * 288 <= data.size(); ++i) {
        swc_image_record record;
        std::memcpy(&record, data.data() + 16 + i * 288, 288);
        images.push_back({ QByteArray(reinterpret_cast<const char*>(record.identifier), 16).toHex(), record.text_base,
            record.text_size, QString::fromLocal8Bit(record.path) });
    }
    return images;
}

struct MappedRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    QString path;
};

std::vector<MappedRange> executableMappings()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    std::vector<MappedRange> ranges;
    if (!maps.open(QIODevice::ReadOnly))
        return ranges;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A maps line holds range, permissions, offset, device, inode and path; lines with no path
        // (fewer than six fields) and non-executable ones are skipped.
        if (fields.size() < 6 || !fields[1].contains('x'))
            continue;
        const QList<QByteArray> bounds = fields[0].split('-');
        // The path is made canonical to compare equal to canonical image paths; a name that is not
        // a real file, such as [vdso], becomes empty.
        ranges.push_back({ bounds[0].toULongLong(nullptr, 16), bounds[1].toULongLong(nullptr, 16),
            QFileInfo(QString::fromLocal8Bit(fields[5])).canonicalFilePath() });
    }
    return ranges;
}

// The first build id readelf -n prints for the file, or empty when it prints none.
QString buildIdFromReadelf(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("readelf"), { QStringLiteral("-n"), path });
    process.waitForFinished(HTTPKit::testHangCeilingMilliseconds);
    const QRegularExpression pattern(QStringLiteral("Build ID: ([0-9a-f]+)"));
    return pattern.match(QString::fromLocal8Bit(process.readAllStandardOutput())).captured(1);
}

TEST(CrashCoreInstall, ImageTableAgreesWithReadelfAndTheProcessMaps)
{
    swc_uninstall();
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("images.swimg")));
    const swc_options options { path.constData() };
    ASSERT_EQ(swc_install(&options), 0);
    // Uninstalled at once, so only the file written by install is examined.
    swc_uninstall();
    const std::vector<TableImage> images = readTable(dir.filePath(QStringLiteral("images.swimg")));
    const std::vector<MappedRange> ranges = executableMappings();

    int checkedFiles = 0;
    bool sawProgram = false;
    for (const TableImage& image : images) {
        SCOPED_TRACE(image.path.toStdString());
        const QString file = QFileInfo(image.path).canonicalFilePath();
        if (file.isEmpty())
            continue; // the kernel's virtual object has no file
        sawProgram |= file == QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        const QString readelfId = buildIdFromReadelf(file);
        if (!readelfId.isEmpty()) {
            // The table keeps 16 bytes: readelf's hex is padded with zeros to 32 digits, then cut
            // to 32.
            EXPECT_EQ(image.identifierHex, (readelfId + QString(32, QLatin1Char('0'))).left(32));
        }
        bool inside = false;
        for (const MappedRange& range : ranges)
            inside |= range.path == file && image.base >= range.start && image.base + image.size <= range.end;
        EXPECT_TRUE(inside) << std::hex << image.base << "+" << image.size;
        ++checkedFiles;
    }
    EXPECT_TRUE(sawProgram);
    // At least four files with paths were checked, the program among them.
    EXPECT_GT(checkedFiles, 3);
}

TEST(CrashCoreDebugger, TracedProcessReportsADebugger)
{
    // This process itself is expected not to be traced.
    EXPECT_EQ(swc_debugger_attached(), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls in the child of a threaded process.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(3);
        // Stopping lets the parent see the child stopped under trace before the check runs.
        raise(SIGSTOP);
        // Exit 1 means the check saw the tracer, 2 that it did not, 3 that tracing could not be
        // set up.
        _exit(swc_debugger_attached() == 1 ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    // The child continues while still traced, so its check runs with a tracer attached.
    ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

} // namespace
