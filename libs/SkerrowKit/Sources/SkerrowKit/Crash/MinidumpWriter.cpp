/*
 * Writes a minidump of the crashing thread, plus a small key/value config file beside it, from
 * inside a signal handler, the terminate handler or an explicit `writeNow` call. The constructor
 * claims the single active slot, maps every buffer ahead of time, records product, version,
 * directory and system facts, then installs the signal and terminate handlers; the destructor
 * gives them back. At a crash, `writeDump` builds the whole file in one preallocated output
 * buffer: system info, exception record, one thread with its registers and a stack copy, a memory
 * list, modules from the image table and `/proc/self/maps`, and the maps and status text. It then
 * writes "<id>.dmp" and "Config-<id>" in the record format that `MinidumpConfig::parse` reads
 * back.
 */
#include "MinidumpWriter.h"

#include "skerrow_crash.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <typeinfo>
#include <ucontext.h>
#include <unistd.h>

namespace SkerrowKit {

namespace {

// --- The file format: the public minidump layout, x86-64 and Linux flavour.

constexpr std::uint32_t signature = 0x504d444d; // "MDMP"
constexpr std::uint32_t formatVersion = 0xa793;
// Stream type numbers for the directory; `writeDump` emits exactly these five plus the two Linux
// streams, seven in all.
constexpr std::uint32_t threadListStream = 3;
constexpr std::uint32_t moduleListStream = 4;
constexpr std::uint32_t memoryListStream = 5;
constexpr std::uint32_t exceptionStream = 6;
constexpr std::uint32_t systemInfoStream = 7;
// The Linux streams readers know: the process status and the memory map as text.
constexpr std::uint32_t linuxProcStatusStream = 0x47670004;
constexpr std::uint32_t linuxMapsStream = 0x47670009;
// Copied into `SystemInfo` by `fillSystem`.
constexpr std::uint16_t architectureAMD64 = 9;
constexpr std::uint32_t platformLinux = 0x8201;
constexpr std::uint32_t contextAMD64 = 0x00100000;
constexpr std::uint32_t contextFull = contextAMD64 | 0x1 | 0x2 | 0x4 | 0x8; // control, integer, segments, float
constexpr std::uint32_t cvSignaturePdb70 = 0x53445352; // "RSDS"

// A piece's byte size and its offset from the start of the file; `{0, 0}` marks a piece that did
// not fit.
struct Location {
    std::uint32_t size;
    std::uint32_t rva;
};

// The structs below are packed so their bytes are the file layout as is; each `static_assert` pins
// the size or offset that readers expect.
struct __attribute__((packed)) Header {
    std::uint32_t signature;
    std::uint32_t version;
    std::uint32_t streamCount;
    std::uint32_t directoryRva;
    std::uint32_t checksum;
    std::uint32_t timeDateStamp;
    std::uint64_t flags;
};
static_assert(sizeof(Header) == 32);

// One per stream, in an array that follows the header directly.
struct __attribute__((packed)) DirectoryEntry {
    std::uint32_t type;
    Location location;
};
static_assert(sizeof(DirectoryEntry) == 12);

// Filled once by `fillSystem` when a writer is installed; only `csdVersionRva` changes per dump,
// on a copy.
struct __attribute__((packed)) SystemInfo {
    std::uint16_t architecture;
    std::uint16_t level;
    std::uint16_t revision;
    std::uint8_t processors;
    std::uint8_t productType;
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t buildNumber;
    std::uint32_t platform;
    std::uint32_t csdVersionRva;
    std::uint16_t suiteMask;
    std::uint16_t reserved;
    std::uint32_t vendor[3];
    std::uint32_t versionInformation;
    std::uint32_t featureInformation;
    std::uint32_t amdExtendedFeatures;
};
static_assert(sizeof(SystemInfo) == 56);

// `start` is the address in the process; `memory` is where the copied bytes sit in the file.
struct __attribute__((packed)) MemoryDescriptor {
    std::uint64_t start;
    Location memory;
};
static_assert(sizeof(MemoryDescriptor) == 16);

// Only one entry is ever written, for the thread that writes the dump; suspend count, priorities
// and `teb` stay 0.
struct __attribute__((packed)) ThreadEntry {
    std::uint32_t threadID;
    std::uint32_t suspendCount;
    std::uint32_t priorityClass;
    std::uint32_t priority;
    std::uint64_t teb;
    MemoryDescriptor stack;
    Location context;
};
static_assert(sizeof(ThreadEntry) == 48);

// `fillContext` sets the general, segment and float registers; the debug, vector and branch fields
// stay at the zeros `reserve` puts down.
struct __attribute__((packed)) ContextAMD64 {
    std::uint64_t home[6];
    std::uint32_t flags;
    std::uint32_t mxcsr;
    std::uint16_t cs, ds, es, fs, gs, ss;
    std::uint32_t eflags;
    std::uint64_t dr0, dr1, dr2, dr3, dr6, dr7;
    std::uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
    std::uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    std::uint64_t rip;
    std::uint8_t floatSave[512];
    std::uint8_t vectorRegisters[26 * 16];
    std::uint64_t vectorControl, debugControl;
    std::uint64_t lastBranchToRip, lastBranchFromRip, lastExceptionToRip, lastExceptionFromRip;
};
static_assert(sizeof(ContextAMD64) == 1232);
static_assert(offsetof(ContextAMD64, rip) == 248);
static_assert(offsetof(ContextAMD64, floatSave) == 256);

// `writeDump` stores the signal number in `code` and the `si_code` in `flags`.
struct __attribute__((packed)) ExceptionRecord {
    std::uint32_t threadID;
    std::uint32_t alignment;
    std::uint32_t code;
    std::uint32_t flags;
    std::uint64_t record;
    std::uint64_t address;
    std::uint32_t parameterCount;
    std::uint32_t unusedAlignment;
    std::uint64_t information[15];
    Location context;
};
static_assert(sizeof(ExceptionRecord) == 168);

// Checksum, time stamp, version info and misc record are left zero; only base, size, name and the
// identifier record are set.
struct __attribute__((packed)) ModuleEntry {
    std::uint64_t base;
    std::uint32_t size;
    std::uint32_t checksum;
    std::uint32_t timeDateStamp;
    std::uint32_t nameRva;
    std::uint32_t versionInfo[13];
    Location cvRecord;
    Location miscRecord;
    std::uint64_t reserved0;
    std::uint64_t reserved1;
};
static_assert(sizeof(ModuleEntry) == 108);

// --- Buffers and settings, made before any crash.

constexpr std::size_t outputCapacity = 4 * 1024 * 1024;
// The image table file, the memory map text, the status text and the stack copy each have a fixed
// buffer; anything past a capacity is simply not read.
constexpr std::size_t tableCapacity = 1024 * 1024;
constexpr std::size_t mapsCapacity = 1024 * 1024;
constexpr std::size_t statusCapacity = 8192;
constexpr std::size_t stackCapacity = 64 * 1024;
// The System V x86-64 ABI lets code use these 128 bytes below the stack pointer without moving it,
// so the stack copy starts that far down.
constexpr std::size_t redZone = 128;
// Bounds the module arrays in `Buffers`; more records than this are dropped.
constexpr std::size_t maxModules = 2048;
// Handlers run on an alternate stack so a stack overflow still leaves room to write the dump.
constexpr std::size_t altStackBytes = 256 * 1024;
// The order here is also the order of `g_previous`, found through `signalIndex`.
constexpr int handledSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP };
constexpr std::size_t signalCount = sizeof handledSignals / sizeof handledSignals[0];

// Mapped in one piece by `prepareOnce`, so a crash never allocates; the module arrays are scratch
// space for `moduleRanges` and `putModules`.
struct Buffers {
    std::uint8_t* output = nullptr;
    std::uint8_t* table = nullptr;
    char* maps = nullptr;
    char* status = nullptr;
    std::uint8_t* stack = nullptr;
    std::uint64_t moduleBase[maxModules];
    std::uint64_t moduleEnd[maxModules];
    // Where each module's file appears in the memory map.
    const char* modulePath[maxModules];
    std::size_t modulePathLength[maxModules];
};

// Filled by the constructor before any crash; every string is cut to fit by `copyText` and always
// terminated.
struct Settings {
    char directory[PATH_MAX];
    char product[256];
    char version[256];
    SystemInfo system;
    char osText[400];
    // Filled by the terminate handler before it writes.
    char exceptionName[512];
    char exceptionReason[2048];
};

// Null until `prepareOnce` succeeds; `writeDump` refuses to run while it is null.
Buffers* g_buffers = nullptr;
Settings g_settings;
// The actions replaced by the constructor, restored by the destructor and by `onSignal` before it
// re-raises.
struct sigaction g_previous[signalCount];
std::terminate_handler g_previousTerminate = nullptr;
// Mapped at most once and never unmapped.
void* g_altStack = nullptr;
// Which writer holds the handlers (at most one at a time).
std::atomic<MinidumpWriter*> g_active { nullptr };
// 0 until a thread claims the crash; the claiming thread's id afterwards.
std::atomic<pid_t> g_crashingThread { 0 };
// Set once the terminate handler has written its dump, so the abort that follows does not
// write a second one.
std::atomic<bool> g_exceptionWritten { false };

// Anonymous mappings start zero-filled, so every buffer and array begins at 0; answers nullptr
// instead of `MAP_FAILED`.
void* mapAnonymous(std::size_t bytes)
{
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

// --- Signal-safe helpers: plain memory and system calls only.

std::size_t textLength(const char* text)
{
    // `text` must not be null.
    std::size_t n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

// Copies at most `capacity - 1` bytes and always terminates; a null `text` gives "". With capacity
// 4, "hello" becomes "hel".
void copyText(char* out, std::size_t capacity, const char* text)
{
    std::size_t n = 0;
    while (text && text[n] != '\0' && n + 1 < capacity) {
        out[n] = text[n];
        ++n;
    }
    out[n] = '\0';
}

// True only when `swc_write_fully` reports success for all `size` bytes.
bool writeAll(int fd, const void* data, std::size_t size)
{
    return swc_write_fully(fd, data, size) != 0;
}

// The output file as it is assembled: every piece is placed at the next 4-byte boundary.
struct Output {
    // One of the preallocated buffers, reused by each dump.
    std::uint8_t* base;
    std::size_t capacity;
    // The end of the last piece, which is also the file length written at the end.
    std::size_t used = 0;
    // Sticky: once one piece fails, later pieces fail too, even small ones.
    bool full = false;

    // The offset of `size` zeroed bytes, or 0 when they do not fit (offset 0 is the header, so
    // it never names a piece).
    std::uint32_t reserve(std::size_t size)
    {
        // Rounds up to a multiple of 4: with `used` at 33, the piece goes at 36. The very first
        // reservation, for the header, also answers 0, and `writeDump` uses that 0 as its offset.
        const std::size_t at = (used + 3) & ~std::size_t(3);
        if (full || at + size > capacity) {
            full = true;
            return 0;
        }
        // Zeroing matters because the buffer holds the previous dump's bytes; fields left unset
        // must read as 0.
        std::memset(base + at, 0, size);
        used = at + size;
        return std::uint32_t(at);
    }
    std::uint32_t put(const void* data, std::size_t size)
    {
        const std::uint32_t at = reserve(size);
        if (at != 0)
            std::memcpy(base + at, data, size);
        return at;
    }
    // No bounds check; `offset` must come from `reserve`.
    template <typename T> T* at(std::uint32_t offset) { return reinterpret_cast<T*>(base + offset); }
    // Where `size` bytes of `data` went; empty when they did not fit.
    Location place(const void* data, std::size_t size)
    {
        // A zero-sized piece still gets an offset when `used` is past 0, giving a size-0 location.
        const std::uint32_t at = put(data, size);
        return at == 0 ? Location { 0, 0 } : Location { std::uint32_t(size), at };
    }
};

// A string of the format: its byte length, then UTF-16 units and a terminating zero unit.
// Invalid UTF-8 becomes U+FFFD.
std::uint32_t putString(Output& out, const char* text)
{
    // Room for the length word, one unit per byte and the terminator; the real length is known
    // only after decoding.
    const std::size_t length = textLength(text);
    // Never more units than bytes.
    const std::uint32_t at = out.reserve(4 + 2 * length + 2);
    if (at == 0)
        return 0;
    auto* units = out.at<std::uint16_t>(at + 4);
    std::size_t count = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    // Decodes one UTF-8 sequence per round. For 0xC3 0xA9 the lead gives 0x03 with one extra byte,
    // then (0x03 << 6) | 0x29 = 0xE9, "é", and `i` advances by 2.
    for (std::size_t i = 0; i < length;) {
        std::uint32_t code = 0xfffd;
        std::size_t extra = 0;
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xe0) == 0xc0) {
            code = lead & 0x1f;
            extra = 1;
        } else if ((lead & 0xf0) == 0xe0) {
            code = lead & 0x0f;
            extra = 2;
        } else if ((lead & 0xf8) == 0xf0) {
            code = lead & 0x07;
            extra = 3;
        }
        std::size_t taken = 1;
        // A stray continuation byte or a lead of 0xF8 and up leaves `extra` at 0 and is invalid
        // from the start.
        bool valid = lead < 0x80 || extra > 0;
        for (std::size_t k = 1; valid && k <= extra; ++k) {
            // A cut-off sequence or a wrong follow byte makes the lead alone invalid; only one
            // byte is skipped, so the next byte is decoded on its own.
            if (i + k >= length || (bytes[i + k] & 0xc0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (bytes[i + k] & 0x3f);
            taken = k + 1;
        }
        // Surrogate code points and values past U+10FFFF also become U+FFFD.
        if (!valid || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            code = 0xfffd;
        i += valid ? taken : 1;
        // Splits into a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving 0xD83D and 0xDE00.
        // The `count + 2` test keeps the units inside the space reserved.
        if (code >= 0x10000 && count + 2 <= length) {
            code -= 0x10000;
            units[count++] = std::uint16_t(0xd800 + (code >> 10));
            units[count++] = std::uint16_t(0xdc00 + (code & 0x3ff));
        } else {
            units[count++] = std::uint16_t(code >= 0x10000 ? 0xfffd : code);
        }
    }
    // The terminator is not counted in the length word, which is written last because only now is
    // `count` known.
    units[count] = 0;
    const std::uint32_t bytesOfText = std::uint32_t(count * 2);
    std::memcpy(out.base + at, &bytesOfText, 4);
    return at;
}

// Copies the glibc register slots into the format's fields; ds, es and ss stay 0.
void fillContext(ContextAMD64& context, const ucontext_t& uc)
{
    const greg_t* r = uc.uc_mcontext.gregs;
    context.flags = contextFull;
    context.rax = std::uint64_t(r[REG_RAX]);
    context.rcx = std::uint64_t(r[REG_RCX]);
    context.rdx = std::uint64_t(r[REG_RDX]);
    context.rbx = std::uint64_t(r[REG_RBX]);
    context.rsp = std::uint64_t(r[REG_RSP]);
    context.rbp = std::uint64_t(r[REG_RBP]);
    context.rsi = std::uint64_t(r[REG_RSI]);
    context.rdi = std::uint64_t(r[REG_RDI]);
    context.r8 = std::uint64_t(r[REG_R8]);
    context.r9 = std::uint64_t(r[REG_R9]);
    context.r10 = std::uint64_t(r[REG_R10]);
    context.r11 = std::uint64_t(r[REG_R11]);
    context.r12 = std::uint64_t(r[REG_R12]);
    context.r13 = std::uint64_t(r[REG_R13]);
    context.r14 = std::uint64_t(r[REG_R14]);
    context.r15 = std::uint64_t(r[REG_R15]);
    context.rip = std::uint64_t(r[REG_RIP]);
    context.eflags = std::uint32_t(r[REG_EFL]);
    // cs, gs and fs share one register slot, 16 bits each.
    const std::uint64_t segments = std::uint64_t(r[REG_CSGSFS]);
    context.cs = std::uint16_t(segments & 0xffff);
    context.gs = std::uint16_t((segments >> 16) & 0xffff);
    context.fs = std::uint16_t((segments >> 32) & 0xffff);
    // `fpregs` can be null, and then the float area stays zero.
    if (uc.uc_mcontext.fpregs) {
        static_assert(sizeof(*uc.uc_mcontext.fpregs) == sizeof context.floatSave);
        std::memcpy(context.floatSave, uc.uc_mcontext.fpregs, sizeof context.floatSave);
        context.mxcsr = uc.uc_mcontext.fpregs->mxcsr;
    }
}

// The part of the stack from just below the stack pointer up to `stackCapacity` bytes, as far
// as it is readable; `from` moves up to where the copy starts. Reading through the kernel stops
// at the first hole instead of faulting. After a stack overflow the stack pointer lies in the
// guard page, so the copy starts at the first readable page above it.
std::size_t copyStack(std::uint64_t& from)
{
    // Up to four tries, each moving `from` to the next page boundary: 0x7ffd1234 becomes
    // 0x7ffd2000. When all four fail the answer is 0 and the stack piece is empty.
    constexpr std::uint64_t page = 4096;
    for (int attempt = 0; attempt < 4; ++attempt) {
        iovec local { g_buffers->stack, stackCapacity };
        iovec remote { reinterpret_cast<void*>(from), stackCapacity };
        // `process_vm_readv` on the own process returns a short count at the first unreadable page
        // instead of raising a signal.
        const ssize_t n = ::syscall(SYS_process_vm_readv, ::getpid(), &local, 1, &remote, 1, 0);
        if (n > 0)
            return std::size_t(n);
        from = (from + page) & ~(page - 1);
    }
    return 0;
}

// Lowercase hex only, as the memory map prints it; stops at the first other character and leaves
// `p` there.
std::uint64_t parseHex(const char*& p, const char* end)
{
    std::uint64_t value = 0;
    while (p < end) {
        const char c = *p;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            break;
        value = value * 16 + std::uint64_t(digit);
        ++p;
    }
    return value;
}

// One line of the memory map: "start-end perms offset device inode path".
struct MapsLine {
    std::uint64_t start = 0;
    std::uint64_t stop = 0;
    std::uint64_t offset = 0;
    const char* path = nullptr;
    std::size_t pathLength = 0;
};

// Reads the line at `p` (before `end`) and answers where the next one starts.
const char* nextMapsLine(const char* p, const char* end, MapsLine& line)
{
    // Fields after the range are perms, offset, device and inode; only the offset is kept. A
    // missing path gives length 0.
    const char* lineEnd = p;
    while (lineEnd < end && *lineEnd != '\n')
        ++lineEnd;
    line.start = parseHex(p, lineEnd);
    // Skips the '-' between start and end.
    if (p < lineEnd)
        ++p;
    line.stop = parseHex(p, lineEnd);
    for (int field = 0; field < 4 && p < lineEnd; ++field) {
        while (p < lineEnd && *p == ' ')
            ++p;
        if (field == 1)
            line.offset = parseHex(p, lineEnd);
        while (p < lineEnd && *p != ' ')
            ++p;
    }
    while (p < lineEnd && *p == ' ')
        ++p;
    line.path = p;
    line.pathLength = std::size_t(lineEnd - p);
    // May point one past `end` for a last line without a line feed; callers loop only while `p <
    // end`.
    return lineEnd + 1;
}

// Each module's range from the memory map: from its file's lowest mapping at offset 0 to the
// end of its highest mapping. The table only knows the executable segment, but readers place a
// module by where its file starts. The file is the one mapped where the executable segment is
// (the table's path may name it through a link).
void moduleRanges(const swc_image_record* records, std::size_t count, std::size_t mapsBytes)
{
    // The first pass sets each module to its executable segment and clears its path; later passes
    // only widen that range.
    const char* const begin = g_buffers->maps;
    const char* const end = begin + mapsBytes;
    for (std::size_t i = 0; i < count; ++i) {
        g_buffers->moduleBase[i] = records[i].text_base;
        g_buffers->moduleEnd[i] = records[i].text_base + records[i].text_size;
        g_buffers->modulePath[i] = nullptr;
        g_buffers->modulePathLength[i] = 0;
    }
    MapsLine line;
    for (const char* p = begin; p < end;) {
        p = nextMapsLine(p, end, line);
        // Only real files count; anonymous and bracketed regions never start with '/'.
        if (line.pathLength == 0 || line.path[0] != '/')
            continue;
        for (std::size_t i = 0; i < count; ++i) {
            if (records[i].text_base >= line.start && records[i].text_base < line.stop) {
                g_buffers->modulePath[i] = line.path;
                g_buffers->modulePathLength[i] = line.pathLength;
            }
        }
    }
    for (const char* p = begin; p < end;) {
        p = nextMapsLine(p, end, line);
        for (std::size_t i = 0; i < count; ++i) {
            // A module whose path was not found keeps length 0 and matches no line, so its range
            // stays the executable segment.
            if (line.pathLength == 0 || g_buffers->modulePathLength[i] != line.pathLength
                || std::memcmp(g_buffers->modulePath[i], line.path, line.pathLength) != 0)
                continue;
            // Only a mapping at file offset 0 may lower the base; any mapping of the file may
            // raise the end. Text 0x5000–0x9000 with the file's offset-0 mapping at 0x4000 and its
            // last mapping ending at 0xC000 gives 0x4000–0xC000.
            if (line.offset == 0 && line.start < g_buffers->moduleBase[i])
                g_buffers->moduleBase[i] = line.start;
            if (line.stop > g_buffers->moduleEnd[i])
                g_buffers->moduleEnd[i] = line.stop;
        }
    }
}

// The module list; answers how many bytes of the memory map it read into its buffer.
std::size_t putModules(Output& out, Location& where)
{
    // An absent path or unreadable table leaves `count` at 0, and an empty module list is still
    // written.
    std::size_t tableBytes = 0;
    const char* tablePath = swc_images_path();
    if (tablePath && tablePath[0] != '\0')
        tableBytes = swc_read_file(tablePath, g_buffers->table, tableCapacity);
    std::size_t count = 0;
    const auto* records = reinterpret_cast<const swc_image_record*>(g_buffers->table + sizeof(swc_image_header));
    if (tableBytes >= sizeof(swc_image_header)) {
        const auto* header = reinterpret_cast<const swc_image_header*>(g_buffers->table);
        if (std::memcmp(header->magic, "SWIM", 4) == 0 && header->version == 1) {
            // The smallest of the whole records read, the header's count and `maxModules`: a
            // header that says 5 over a file holding 3 whole records gives 3.
            count = (tableBytes - sizeof(swc_image_header)) / sizeof(swc_image_record);
            if (header->count < count)
                count = header->count;
            if (count > maxModules)
                count = maxModules;
        }
    }
    // Read even without modules, because `writeDump` places these same bytes as the maps stream.
    const std::size_t mapsBytes = swc_read_file("/proc/self/maps", g_buffers->maps, mapsCapacity);
    moduleRanges(records, count, mapsBytes);

    // The entries are reserved as one block first; names and identifier records land after them.
    const std::uint32_t list = out.reserve(4 + count * sizeof(ModuleEntry));
    // With no room, `where` stays `{0, 0}`.
    if (list == 0)
        return mapsBytes;
    const std::uint32_t number = std::uint32_t(count);
    std::memcpy(out.base + list, &number, 4);
    for (std::size_t i = 0; i < count; ++i) {
        const swc_image_record& record = records[i];
        // The record's path field is fixed-width and may fill it completely, so a terminated copy
        // is made.
        char path[SWC_IMAGE_PATH_BYTES + 1];
        std::memcpy(path, record.path, SWC_IMAGE_PATH_BYTES);
        path[SWC_IMAGE_PATH_BYTES] = '\0';
        ModuleEntry entry {};
        entry.base = g_buffers->moduleBase[i];
        const std::uint64_t size = g_buffers->moduleEnd[i] - g_buffers->moduleBase[i];
        // Clamped to the 32-bit size field.
        entry.size = size > 0xffffffffu ? 0xffffffffu : std::uint32_t(size);
        entry.nameRva = putString(out, path);
        // The build identifier as the record's 16-byte identifier (age 0), then the file name.
        const std::size_t pathBytes = textLength(path);
        // Signature, 16-byte identifier, a 4-byte age left 0 by `reserve`, the path, and its
        // terminating zero, also from `reserve`; the path goes at 4 + 16 + 4 = 24.
        const std::uint32_t cv = out.reserve(4 + 16 + 4 + pathBytes + 1);
        if (cv != 0) {
            std::memcpy(out.base + cv, &cvSignaturePdb70, 4);
            std::memcpy(out.base + cv + 4, record.identifier, 16);
            std::memcpy(out.base + cv + 24, path, pathBytes);
            entry.cvRecord = { std::uint32_t(4 + 16 + 4 + pathBytes + 1), cv };
        }
        std::memcpy(out.base + list + 4 + i * sizeof(ModuleEntry), &entry, sizeof entry);
    }
    where = { std::uint32_t(4 + count * sizeof(ModuleEntry)), list };
    return mapsBytes;
}

// The kernel thread id, used as the dump's thread id and to claim the crash.
pid_t currentThread()
{
    return pid_t(::syscall(SYS_gettid));
}

// A fresh identifier in the usual text form, from the kernel's random source (the clock and the
// thread when that fails).
void newIdentifier(char out[37])
{
    // `out` gets 36 characters and a terminator.
    std::uint8_t bytes[16];
    if (::syscall(SYS_getrandom, bytes, sizeof bytes, 0x1 /* GRND_NONBLOCK */) != long(sizeof bytes)) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // The fallback mixes seconds, nanoseconds and thread id, then steps a linear congruential
        // generator, taking each byte from the top 8 bits.
        std::uint64_t mix = std::uint64_t(now.tv_sec) * 1'000'000'007ull ^ std::uint64_t(now.tv_nsec)
            ^ (std::uint64_t(currentThread()) << 40);
        for (std::uint8_t& byte : bytes) {
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
            byte = std::uint8_t(mix >> 56);
        }
    }
    // Marks the identifier as a random (version 4) one with the standard variant bits.
    bytes[6] = std::uint8_t((bytes[6] & 0x0f) | 0x40);
    bytes[8] = std::uint8_t((bytes[8] & 0x3f) | 0x80);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::size_t n = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 groups in uppercase hex.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out[n++] = '-';
        out[n++] = digits[bytes[i] >> 4];
        out[n++] = digits[bytes[i] & 0xf];
    }
    out[n] = '\0';
}

// "<directory>/<prefix><id><suffix>", false when it does not fit.
bool pathOf(char* out, std::size_t capacity, const char* prefix, const char* id, const char* suffix)
{
    // With directory "/d", prefix "Config-" and suffix "", the result is "/d/Config-<id>". A path
    // that is too long answers false rather than being cut.
    const char* parts[] = { g_settings.directory, "/", prefix, id, suffix };
    std::size_t n = 0;
    for (const char* part : parts) {
        for (std::size_t i = 0; part[i] != '\0'; ++i) {
            if (n + 1 >= capacity)
                return false;
            out[n++] = part[i];
        }
    }
    out[n] = '\0';
    return true;
}

// Decimal digits of `value` into `out` (at least 21 bytes); answers the length.
std::size_t decimal(char* out, std::uint64_t value)
{
    // 24 bytes hold the 20 digits of the largest 64-bit value. 305 is built as "503" and reversed;
    // the do-while makes 0 give "0".
    char reversed[24];
    std::size_t n = 0;
    do {
        reversed[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = reversed[n - 1 - i];
    out[n] = '\0';
    return n;
}

// Writes "key\nlength\nvalue\n", the record `MinidumpConfig::parse` reads: a 36-character id gives
// "MinidumpID\n36\n<id>\n". Stops at the first failed write.
bool writeRecord(int fd, const char* key, const char* value)
{
    char length[24];
    const std::size_t valueBytes = textLength(value);
    decimal(length, valueBytes);
    return writeAll(fd, key, textLength(key)) && writeAll(fd, "\n", 1) && writeAll(fd, length, textLength(length))
        && writeAll(fd, "\n", 1) && writeAll(fd, value, valueBytes) && writeAll(fd, "\n", 1);
}

// `exception` chooses the config's type value and whether the exception name and reason are
// written.
struct Crash {
    int signal = 0;
    int code = 0;
    std::uint64_t address = 0;
    bool exception = false;
};

// Writes "<id>.dmp" and then "Config-<id>"; false when the dump could not be written.
bool writeDump(const ucontext_t& uc, const Crash& crash, char id[37])
{
    // The identifier is made first, so `id` names both files.
    if (!g_buffers)
        return false;
    newIdentifier(id);
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const pid_t thread = currentThread();

    Output out { g_buffers->output, outputCapacity };
    // The directory always has seven entries; a piece that did not fit keeps an empty location.
    constexpr std::uint32_t streams = 7;
    // Header and directory come first, at 0 and 32, but are filled last, once every location is
    // known.
    const std::uint32_t headerAt = out.reserve(sizeof(Header));
    const std::uint32_t directoryAt = out.reserve(streams * sizeof(DirectoryEntry));
    DirectoryEntry directory[streams] {};

    // A copy, so the per-dump string offset leaves the settings untouched.
    SystemInfo system = g_settings.system;
    system.csdVersionRva = putString(out, g_settings.osText);
    directory[0] = { systemInfoStream, out.place(&system, sizeof system) };

    // One context, shared by the exception record and the thread entry.
    const std::uint32_t contextAt = out.reserve(sizeof(ContextAMD64));
    if (contextAt != 0)
        fillContext(*out.at<ContextAMD64>(contextAt), uc);
    const Location context { sizeof(ContextAMD64), contextAt };

    // `copyStack` may move this up past unreadable pages; the descriptor gets the address where
    // the copy really starts.
    std::uint64_t stackStart = std::uint64_t(uc.uc_mcontext.gregs[REG_RSP]) - redZone;
    const std::size_t stackBytes = copyStack(stackStart);
    // The thread entry and the memory list both point at these same bytes.
    const MemoryDescriptor stack { stackStart, out.place(g_buffers->stack, stackBytes) };

    ExceptionRecord exception {};
    exception.threadID = std::uint32_t(thread);
    exception.code = std::uint32_t(crash.signal);
    exception.flags = std::uint32_t(crash.code);
    exception.address = crash.address;
    exception.context = context;
    directory[1] = { exceptionStream, out.place(&exception, sizeof exception) };

    struct __attribute__((packed)) {
        std::uint32_t count = 1;
        ThreadEntry thread;
    } threads;
    threads.thread = ThreadEntry { std::uint32_t(thread), 0, 0, 0, 0, stack, context };
    directory[2] = { threadListStream, out.place(&threads, sizeof threads) };

    struct __attribute__((packed)) {
        std::uint32_t count = 1;
        MemoryDescriptor range;
    } memory;
    memory.range = stack;
    directory[3] = { memoryListStream, out.place(&memory, sizeof memory) };

    Location modules { 0, 0 };
    // The memory map the module list was placed by goes in too, for readers that want regions.
    const std::size_t mapsBytes = putModules(out, modules);
    directory[4] = { moduleListStream, modules };
    directory[5] = { linuxMapsStream, out.place(g_buffers->maps, mapsBytes) };
    // One byte short of the buffer's size.
    const std::size_t statusBytes = swc_read_file("/proc/self/status", g_buffers->status, statusCapacity - 1);
    directory[6] = { linuxProcStatusStream, out.place(g_buffers->status, statusBytes) };

    // The time stamp is in whole seconds; checksum and flags stay 0.
    const Header header { signature, formatVersion, streams, directoryAt, 0, std::uint32_t(now.tv_sec), 0 };
    std::memcpy(out.base + headerAt, &header, sizeof header);
    std::memcpy(out.base + directoryAt, directory, sizeof directory);

    char path[PATH_MAX];
    if (!pathOf(path, sizeof path, "", id, ".dmp"))
        return false;
    // `O_TRUNC` empties a file that already has this name; only the owner may read it.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, out.base, out.used);
    ::close(fd);
    // The config is tried only after the dump is written, and a failure there still answers true
    // because the dump exists.
    if (!written)
        return false;

    char configPath[PATH_MAX];
    if (!pathOf(configPath, sizeof configPath, "Config-", id, ""))
        return true;
    const int config = ::open(configPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (config < 0)
        return true;
    // tv_sec 1234 with tv_nsec 56,000,000 gives millis 56 and the text "1234.056".
    char seconds[48];
    std::size_t n = decimal(seconds, std::uint64_t(now.tv_sec));
    seconds[n++] = '.';
    const long millis = now.tv_nsec / 1'000'000;
    seconds[n++] = char('0' + millis / 100);
    seconds[n++] = char('0' + millis / 10 % 10);
    seconds[n++] = char('0' + millis % 10);
    seconds[n] = '\0';
    // The keys match the `MinidumpConfig` names that the store reads back; the first failed write
    // ends the chain, and the result is not used.
    writeRecord(config, "MinidumpID", id) && writeRecord(config, "BreakpadProcessCrashTime", seconds)
        && writeRecord(config, "BreakpadProduct", g_settings.product)
        && writeRecord(config, "BreakpadVersion", g_settings.version)
        && writeRecord(config, "BreakpadServerParameterPrefix_type", crash.exception ? "exception" : "crash")
        && (!crash.exception
            || (writeRecord(config, "BreakpadServerParameterPrefix_exceptionName", g_settings.exceptionName)
                && writeRecord(config, "BreakpadServerParameterPrefix_exceptionReason", g_settings.exceptionReason)));
    ::close(config);
    return true;
}

// Answers `signalCount` for a signal that is not handled here.
std::size_t signalIndex(int signal)
{
    for (std::size_t i = 0; i < signalCount; ++i)
        if (handledSignals[i] == signal)
            return i;
    return signalCount;
}

// The first thread to swap `g_crashingThread` from 0 writes the dump; any other thread waits, then
// ends the process by its own signal.
void onSignal(int signal, siginfo_t* info, void* context)
{
    const pid_t self = currentThread();
    pid_t expected = 0;
    if (g_crashingThread.compare_exchange_strong(expected, self)) {
        // Skipped after the terminate handler has written a dump, so its abort adds none, and
        // skipped when there is no context.
        if (!g_exceptionWritten.load() && context) {
            Crash crash { signal, info ? info->si_code : 0, 0, false };
            // The address is taken only for fault signals.
            if (info && signal != SIGABRT && signal != SIGTRAP)
                crash.address = reinterpret_cast<std::uint64_t>(info->si_addr);
            char id[37];
            writeDump(*static_cast<const ucontext_t*>(context), crash, id);
        }
    } else if (expected != self) {
        // Another thread is writing the dump; the process ends when it is done.
        const timespec pause { 0, 10'000'000 };
        // Up to 300 pauses of 10 ms, about 3 seconds.
        for (int i = 0; i < 300; ++i)
            ::nanosleep(&pause, nullptr);
    }
    // Give the signal back to whoever had it before and raise it again: it is delivered when
    // this handler returns, so the process ends by it (a fault would also repeat).
    const std::size_t index = signalIndex(signal);
    // A signal outside the list keeps whatever action it has when it is raised again.
    if (index < signalCount)
        ::sigaction(signal, &g_previous[index], nullptr);
    ::syscall(SYS_tgkill, ::getpid(), self, signal);
}

// The demangled name of the exception in flight, or its raw name.
void exceptionTypeName(char* out, std::size_t capacity)
{
    // Runs in the terminate handler, so it may allocate; `__cxa_demangle` returns malloc'd text,
    // which is freed here.
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) {
        copyText(out, capacity, "");
        return;
    }
    int status = 0;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    copyText(out, capacity, status == 0 && demangled ? demangled : type->name());
    std::free(demangled);
}

// Works only when an exception is in flight; its type name and, for a `std::exception`, its
// `what()` go into the settings that `writeDump` puts in the config.
void onTerminate()
{
    if (std::exception_ptr current = std::current_exception()) {
        exceptionTypeName(g_settings.exceptionName, sizeof g_settings.exceptionName);
        g_settings.exceptionReason[0] = '\0';
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            copyText(g_settings.exceptionReason, sizeof g_settings.exceptionReason, error.what());
        } catch (...) {
        }
        ucontext_t uc;
        // `getcontext` records this handler's own registers and stack as the dump's thread state.
        if (::getcontext(&uc) == 0) {
            char id[37];
            // Marking the dump written makes the SIGABRT from `std::abort` skip writing in
            // `onSignal`.
            if (writeDump(uc, Crash { SIGABRT, 0, 0, true }, id))
                g_exceptionWritten.store(true);
        }
    }
    // Chains to the earlier terminate handler unless it is this one, and aborts in case it
    // returns.
    if (g_previousTerminate && g_previousTerminate != onTerminate)
        g_previousTerminate();
    std::abort();
}

void fillSystem()
{
    SystemInfo& system = g_settings.system;
    system = SystemInfo {};
    system.architecture = architectureAMD64;
    system.platform = platformLinux;
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    // Clamped to 1–255 to fit the byte field.
    system.processors = std::uint8_t(processors > 255 ? 255 : (processors < 1 ? 1 : processors));
    utsname name {};
    if (::uname(&name) == 0) {
        unsigned parts[3] = { 0, 0, 0 };
        const char* p = name.release;
        // Reads up to three dotted numbers: "12.34.5-x" gives 12, 34 and 5; parsing stops at the
        // first character that is neither digit nor dot.
        for (unsigned& part : parts) {
            while (*p >= '0' && *p <= '9')
                part = part * 10 + unsigned(*p++ - '0');
            if (*p != '.')
                break;
            ++p;
        }
        system.major = parts[0];
        system.minor = parts[1];
        system.buildNumber = parts[2];
        char text[sizeof g_settings.osText] = {};
        std::size_t n = 0;
        // "sysname release version machine", cut to the buffer size.
        const char* const words[] = { name.sysname, " ", name.release, " ", name.version, " ", name.machine };
        for (const char* part : words)
            for (std::size_t i = 0; part[i] != '\0' && n + 1 < sizeof text; ++i)
                text[n++] = part[i];
        copyText(g_settings.osText, sizeof g_settings.osText, text);
    }
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // CPUID leaf 0 gives the vendor text in ebx, edx, ecx, stored in that order.
    __asm__ volatile("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(0), "c"(0));
    system.vendor[0] = ebx;
    system.vendor[1] = edx;
    system.vendor[2] = ecx;
    __asm__ volatile("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(1), "c"(0));
    system.versionInformation = eax;
    system.featureInformation = edx;
    // From leaf 1's eax: bits 8–11, the family, as `level`, and the low byte as `revision`.
    system.level = std::uint16_t((eax >> 8) & 0xf);
    system.revision = std::uint16_t(eax & 0xff);
}

// The buffers and the alternate stack are made once and kept: a later writer reuses them, and a
// thread may still run on the alternate stack.
bool prepareOnce()
{
    // When a mapping fails, `g_buffers` stays null, so a later writer tries again.
    if (g_buffers)
        return true;
    auto* buffers = static_cast<Buffers*>(mapAnonymous(sizeof(Buffers)));
    if (!buffers)
        return false;
    buffers->output = static_cast<std::uint8_t*>(mapAnonymous(outputCapacity));
    buffers->table = static_cast<std::uint8_t*>(mapAnonymous(tableCapacity));
    // One byte larger than `mapsCapacity`.
    buffers->maps = static_cast<char*>(mapAnonymous(mapsCapacity + 1));
    buffers->status = static_cast<char*>(mapAnonymous(statusCapacity));
    buffers->stack = static_cast<std::uint8_t*>(mapAnonymous(stackCapacity));
    if (!buffers->output || !buffers->table || !buffers->maps || !buffers->status || !buffers->stack)
        return false;
    g_buffers = buffers;
    return true;
}

// An enabled alternate stack that is already big enough is left in place. `sigaltstack` affects
// only the calling thread, so only that thread gets this stack.
void installAltStack()
{
    stack_t current {};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= altStackBytes)
        return;
    if (!g_altStack)
        g_altStack = mapAnonymous(altStackBytes);
    if (!g_altStack)
        return;
    const stack_t ours { g_altStack, 0, altStackBytes };
    ::sigaltstack(&ours, nullptr);
}

} // namespace

// Answers null when a writer is already active, or when the new writer did not claim the slot
// because of a lost race or failed buffers.
BreakpadMonitor::Factory MinidumpWriter::factory()
{
    return [](const MinidumpSettings& settings) -> std::unique_ptr<MinidumpHandler> {
        if (g_active.load())
            return nullptr;
        auto writer = std::make_unique<MinidumpWriter>(settings);
        if (g_active.load() != writer.get())
            return nullptr;
        return writer;
    };
}

// A writer that fails to claim the slot returns with no settings or handlers and stays inactive;
// `writeNow` and the destructor then do nothing.
MinidumpWriter::MinidumpWriter(const MinidumpSettings& settings)
{
    MinidumpWriter* expected = nullptr;
    if (!prepareOnce() || !g_active.compare_exchange_strong(expected, this))
        return;
    copyText(g_settings.directory, sizeof g_settings.directory, QFile::encodeName(settings.dumpDirectory).constData());
    copyText(g_settings.product, sizeof g_settings.product, settings.product.toUtf8().constData());
    copyText(g_settings.version, sizeof g_settings.version, settings.version.toUtf8().constData());
    fillSystem();
    // Resets the crash claim and the exception flag left by a previous writer.
    g_crashingThread.store(0);
    g_exceptionWritten.store(false);
    installAltStack();
    struct sigaction action { };
    action.sa_sigaction = onSignal;
    // `SA_ONSTACK` runs the handler on the alternate stack; with no `SA_NODEFER`, the signal being
    // handled stays blocked while it runs.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < signalCount; ++i)
        ::sigaction(handledSignals[i], &action, &g_previous[i]);
    g_previousTerminate = std::set_terminate(onTerminate);
}

// Only the active writer restores: the signal actions, then the terminate handler, and only then
// the slot is freed.
MinidumpWriter::~MinidumpWriter()
{
    if (g_active.load() != this)
        return;
    for (std::size_t i = 0; i < signalCount; ++i)
        ::sigaction(handledSignals[i], &g_previous[i], nullptr);
    std::set_terminate(g_previousTerminate);
    g_active.store(nullptr);
}

// Writes a dump of the calling thread without a crash, with `signal` as the exception code;
// answers the new id, or an empty string when nothing was written.
QString MinidumpWriter::writeNow(int signal)
{
    if (g_active.load() != this)
        return {};
    ucontext_t uc;
    if (::getcontext(&uc) != 0)
        return {};
    char id[37];
    if (!writeDump(uc, Crash { signal, 0, 0, false }, id))
        return {};
    return QString::fromLatin1(id);
}

} // namespace SkerrowKit
