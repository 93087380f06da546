/*
 * Keeps a fixed-layout crash-state record, a breadcrumb ring and a table of loaded images, all in
 * binary layouts that the next launch reads back. swc_install stores the images path, notes the
 * first installing thread, warms up backtrace, reads the program path from /proc/self/exe and
 * writes the image table. swc_refresh_images_if_changed rewrites the table only when the loader's
 * load or unload counters have moved since the last successful write. Each table write goes to a
 * ".tmp" sibling that is renamed over the real file, all under g_images_lock. The state and ring
 * helpers work on structs owned by the caller and bound every string and index they store.
 */
#include "skerrow_crash.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

// The layouts are a file format read back by the next launch (and by tools of our own): any
// change of size or offset must fail the build.
static_assert(sizeof(float) == 4 && sizeof(void*) == 8, "the crash files assume a 64-bit host");
// The two frame samples span 2048 bytes each (152 to 2200 and 2592 to 4640), which is room for 256
// eight-byte addresses.
static_assert(sizeof(swc_state) == 4640);
static_assert(offsetof(swc_state, version) == 4);
static_assert(offsetof(swc_state, launch_wall_ms) == 8);
static_assert(offsetof(swc_state, launch_uptime_ms) == 16);
static_assert(offsetof(swc_state, heartbeat_wall_ms) == 24);
static_assert(offsetof(swc_state, heartbeat_uptime_ms) == 32);
static_assert(offsetof(swc_state, foreground_wall_ms) == 40);
static_assert(offsetof(swc_state, background_wall_ms) == 48);
static_assert(offsetof(swc_state, foreground) == 56);
static_assert(offsetof(swc_state, clean_exit) == 60);
static_assert(offsetof(swc_state, report_written) == 64);
static_assert(offsetof(swc_state, debugger_attached) == 68);
static_assert(offsetof(swc_state, memory_warnings) == 72);
static_assert(offsetof(swc_state, low_power_mode) == 76);
static_assert(offsetof(swc_state, memory_pressure) == 80);
static_assert(offsetof(swc_state, thermal_state) == 84);
static_assert(offsetof(swc_state, last_memory_warning_wall_ms) == 88);
static_assert(offsetof(swc_state, memory_available_bytes) == 96);
static_assert(offsetof(swc_state, memory_footprint_bytes) == 104);
static_assert(offsetof(swc_state, physical_memory_bytes) == 112);
static_assert(offsetof(swc_state, battery_level) == 120);
static_assert(offsetof(swc_state, hang_in_progress) == 124);
static_assert(offsetof(swc_state, hang_started_uptime_ms) == 128);
static_assert(offsetof(swc_state, hang_duration_ms) == 136);
static_assert(offsetof(swc_state, hang_sample_count) == 144);
static_assert(offsetof(swc_state, reserved) == 148);
static_assert(offsetof(swc_state, hang_sample) == 152);
// The six text slots sit 64 bytes apart, from 2200 up to exit_called at 2584.
static_assert(offsetof(swc_state, app_version) == 2200);
static_assert(offsetof(swc_state, build) == 2264);
static_assert(offsetof(swc_state, os_version) == 2328);
static_assert(offsetof(swc_state, install_id) == 2392);
static_assert(offsetof(swc_state, session_id) == 2456);
static_assert(offsetof(swc_state, last_screen) == 2520);
static_assert(offsetof(swc_state, exit_called) == 2584);
static_assert(offsetof(swc_state, exit_sample_count) == 2588);
static_assert(offsetof(swc_state, exit_sample) == 2592);
static_assert(sizeof(swc_state) <= SWC_STATE_FILE_SIZE);

static_assert(sizeof(swc_breadcrumb) == 136);
static_assert(offsetof(swc_breadcrumb, name) == 8);
static_assert(offsetof(swc_breadcrumb, screen) == 72);
// 13624 is a 24-byte header plus 100 entries of 136 bytes; each entry is 8 bytes of wall_ms and
// two 64-byte strings.
static_assert(sizeof(swc_breadcrumb_ring) == 13624);
static_assert(offsetof(swc_breadcrumb_ring, capacity) == 8);
static_assert(offsetof(swc_breadcrumb_ring, next) == 12);
static_assert(offsetof(swc_breadcrumb_ring, count) == 16);
static_assert(offsetof(swc_breadcrumb_ring, entries) == 24);

static_assert(sizeof(swc_image_header) == 16);
// 288 is a 16-byte identifier, two 8-byte text fields and a 256-byte path.
static_assert(sizeof(swc_image_record) == 288);
static_assert(offsetof(swc_image_record, text_base) == 16);
static_assert(offsetof(swc_image_record, text_size) == 24);
static_assert(offsetof(swc_image_record, path) == 32);

namespace {

// Empty until swc_install runs, and refreshLocked does nothing while it is empty; guarded by
// g_images_lock.
char g_images_path[1024];
// The program's own path: the loader reports the main program with an empty name.
char g_exe_path[SWC_IMAGE_PATH_BYTES];
pthread_mutex_t g_images_lock = PTHREAD_MUTEX_INITIALIZER;
// Zero until the first install, then that thread's kernel id; the compare-exchange sets it only
// once, even across uninstall and reinstall.
std::atomic<pid_t> g_main_thread { 0 };
std::atomic<unsigned char> g_installed { 0 };
// The loader's load and unload counters at the last rewrite.
unsigned long long g_images_adds = 0;
unsigned long long g_images_subs = 0;

// Stores at most SWC_TEXT_BYTES - 1 bytes and always terminates them, so the slot must hold
// SWC_TEXT_BYTES bytes; a null text gives an empty string.
void copyText(char* slot, const char* text)
{
    std::size_t n = 0;
    if (text) {
        while (n < SWC_TEXT_BYTES - 1 && text[n] != '\0') {
            slot[n] = text[n];
            ++n;
        }
    }
    slot[n] = '\0';
}

// A capacity outside 1..SWC_RING_CAPACITY (zero-filled or corrupted memory) would make the modulo
// divide by zero or index past entries.
bool ringDamaged(const swc_breadcrumb_ring* ring)
{
    return ring->capacity < 1 || ring->capacity > SWC_RING_CAPACITY;
}

// Every byte, retrying interruptions; false on any other error.
bool writeFully(int fd, const void* data, std::size_t size)
{
    // A short write advances the pointer and loops until every byte is out.
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

// Context shared with the dl_iterate_phdr callbacks: adds and subs hold the loader counters seen
// during the walk, and failed stops the walk after a write error.
struct TableWriter {
    int fd = -1;
    uint32_t count = 0;
    bool failed = false;
    unsigned long long adds = 0;
    unsigned long long subs = 0;
};

// The first 16 bytes of the object's GNU build identifier, if it has one.
bool buildIdentifier(const dl_phdr_info* info, uint8_t out[16])
{
    // Notes are read from the loaded image at load bias plus p_vaddr, segment by segment.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE)
            continue;
        const std::size_t align = segment.p_align == 8 ? 8 : 4;
        const char* note = reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr);
        const char* end = note + segment.p_memsz;
        while (note + sizeof(ElfW(Nhdr)) <= end) {
            const auto* header = reinterpret_cast<const ElfW(Nhdr)*>(note);
            // Name and descriptor are padded to the segment alignment; a 5-byte name with align 4
            // takes 8 bytes.
            const std::size_t nameSize = (header->n_namesz + align - 1) & ~(align - 1);
            const std::size_t descSize = (header->n_descsz + align - 1) & ~(align - 1);
            const char* name = note + sizeof(ElfW(Nhdr));
            const char* desc = name + nameSize;
            // A note running past its segment ends the scan of that segment.
            if (desc + header->n_descsz > end)
                break;
            // n_namesz 4 is "GNU" plus its NUL; a 20-byte identifier keeps its first 16 bytes, and
            // a shorter one is zero-padded.
            if (header->n_type == NT_GNU_BUILD_ID && header->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                std::memset(out, 0, 16);
                std::memcpy(out, desc, header->n_descsz < 16 ? header->n_descsz : 16);
                return true;
            }
            note = desc + descSize;
        }
    }
    return false;
}

int writeImage(dl_phdr_info* info, std::size_t size, void* context)
{
    auto* writer = static_cast<TableWriter*>(context);
    // The counters are read only when the struct the loader passed is large enough to contain
    // them.
    if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof(info->dlpi_subs)) {
        writer->adds = info->dlpi_adds;
        writer->subs = info->dlpi_subs;
    }
    // A nonzero return stops dl_iterate_phdr.
    if (writer->failed)
        return 1;
    swc_image_record record;
    // Objects with neither text nor identifier are skipped and not counted.
    if (!swc_image_record_from(info, &record))
        return 0;
    if (!writeFully(writer->fd, &record, sizeof record)) {
        writer->failed = true;
        return 1;
    }
    writer->count += 1;
    return 0;
}

// Only the counters are wanted, so it returns 1 after the first object; if the loader omits them
// they stay 0.
int readCounters(dl_phdr_info* info, std::size_t size, void* context)
{
    auto* writer = static_cast<TableWriter*>(context);
    if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof(info->dlpi_subs)) {
        writer->adds = info->dlpi_adds;
        writer->subs = info->dlpi_subs;
    }
    return 1;
}

// The caller must hold g_images_lock. The header goes out with count 0, the records follow, then
// the count is patched at offset 0, and the rename lets readers see either the old table or the
// finished one. The counters are saved only on success, so a failed write is retried by the next
// changed-check.
void refreshLocked()
{
    if (g_images_path[0] == '\0')
        return;
    char temporary[1100];
    const int length = std::snprintf(temporary, sizeof temporary, "%s.tmp", g_images_path);
    // A 1023-byte path plus ".tmp" and its NUL needs 1028 bytes.
    if (length < 0 || std::size_t(length) >= sizeof temporary)
        return;
    TableWriter writer;
    writer.fd = ::open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (writer.fd < 0)
        return;
    swc_image_header header;
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.magic, "SWIM", 4);
    header.version = 1;
    if (!writeFully(writer.fd, &header, sizeof header)) {
        ::close(writer.fd);
        ::unlink(temporary);
        return;
    }
    dl_iterate_phdr(writeImage, &writer);
    if (writer.failed) {
        ::close(writer.fd);
        ::unlink(temporary);
        return;
    }
    header.count = writer.count;
    // The count patch is retried on EINTR like writeFully.
    ssize_t rewritten;
    do {
        rewritten = ::pwrite(writer.fd, &header, sizeof header, 0);
    } while (rewritten < 0 && errno == EINTR);
    ::close(writer.fd);
    if (rewritten == ssize_t(sizeof header) && ::rename(temporary, g_images_path) == 0) {
        g_images_adds = writer.adds;
        g_images_subs = writer.subs;
    } else {
        ::unlink(temporary);
    }
}

} // namespace

extern "C" {

// Zeroing leaves every flag, count and text slot empty.
void swc_state_init(swc_state* state)
{
    std::memset(state, 0, sizeof *state);
    std::memcpy(state->magic, "SWST", 4);
    state->version = 1;
}

// Any slot number other than the five named ones writes last_screen.
void swc_state_set_text(swc_state* state, uint32_t slot, const char* text)
{
    char* target;
    switch (slot) {
    case SWC_SLOT_APP_VERSION:
        target = state->app_version;
        break;
    case SWC_SLOT_BUILD:
        target = state->build;
        break;
    case SWC_SLOT_OS_VERSION:
        target = state->os_version;
        break;
    case SWC_SLOT_INSTALL_ID:
        target = state->install_id;
        break;
    case SWC_SLOT_SESSION_ID:
        target = state->session_id;
        break;
    default:
        target = state->last_screen;
        break;
    }
    copyText(target, text);
}

uint64_t* swc_state_hang_sample(swc_state* state)
{
    return state->hang_sample;
}

uint64_t* swc_state_exit_sample(swc_state* state)
{
    return state->exit_sample;
}

// Counts above SWC_MAX_FRAMES are cut; with a count of 0 nothing is copied and frames is not read.
void swc_state_set_hang_sample(swc_state* state, const uint64_t* frames, uint32_t count)
{
    const uint32_t n = count < uint32_t(SWC_MAX_FRAMES) ? count : uint32_t(SWC_MAX_FRAMES);
    if (n > 0)
        std::memcpy(state->hang_sample, frames, n * sizeof(uint64_t));
    state->hang_sample_count = n;
}

// Does nothing once clean_exit is set; otherwise it flags the exit and samples the calling stack
// straight into the state.
void swc_state_record_exit(swc_state* state)
{
    if (state->clean_exit != 0)
        return;
    state->exit_called = 1;
    // Return addresses are pointer-sized on this host, so the sample array can take them as is.
    const int captured = backtrace(reinterpret_cast<void**>(state->exit_sample), SWC_MAX_FRAMES);
    state->exit_sample_count = captured < 0 ? 0 : uint32_t(captured);
}

// Zero-fills the record, takes the first executable PT_LOAD segment as text and returns 0 only
// when there is neither text nor identifier.
int swc_image_record_from(const struct dl_phdr_info* info, swc_image_record* record)
{
    std::memset(record, 0, sizeof *record);
    const bool hasIdentifier = buildIdentifier(info, record->identifier);
    bool hasText = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X)) {
            // Runtime address is the load bias plus the segment's virtual address.
            record->text_base = info->dlpi_addr + segment.p_vaddr;
            record->text_size = segment.p_memsz;
            hasText = true;
            break;
        }
    }
    if (!hasIdentifier && !hasText)
        return 0;
    // Without text, the base is the load bias and the size stays 0.
    if (!hasText)
        record->text_base = info->dlpi_addr;
    // The loader names the program itself with an empty string.
    const char* path = (info->dlpi_name && info->dlpi_name[0]) ? info->dlpi_name : g_exe_path;
    // Cut to 255 bytes; the record was zero-filled, so the path stays NUL-terminated.
    for (std::size_t i = 0; i < SWC_IMAGE_PATH_BYTES - 1 && path[i] != '\0'; ++i)
        record->path[i] = path[i];
    return 1;
}

void swc_ring_init(swc_breadcrumb_ring* ring)
{
    std::memset(ring, 0, sizeof *ring);
    std::memcpy(ring->magic, "SWBR", 4);
    ring->version = 1;
    ring->capacity = SWC_RING_CAPACITY;
}

// A damaged ring is reset, dropping its entries; count stops at capacity, so once the ring is full
// the oldest entry is overwritten.
void swc_ring_append(swc_breadcrumb_ring* ring, uint64_t wall_ms, const char* name, const char* screen)
{
    if (ringDamaged(ring))
        swc_ring_init(ring);
    // `next` may itself be damaged; the modulo keeps the store inside the ring.
    swc_breadcrumb& entry = ring->entries[ring->next % ring->capacity];
    entry.wall_ms = wall_ms;
    copyText(entry.name, name);
    copyText(entry.screen, screen);
    // With capacity 100 and next 99, the entry goes into slot 99 and next wraps to 0.
    ring->next = (ring->next + 1) % ring->capacity;
    if (ring->count < ring->capacity)
        ring->count += 1;
}

// Index 0 is the oldest entry; damaged rings and indexes at or past count give null.
const swc_breadcrumb* swc_ring_entry(const swc_breadcrumb_ring* ring, uint32_t i)
{
    if (ringDamaged(ring) || i >= ring->count || ring->count > ring->capacity)
        return nullptr;
    const uint32_t capacity = ring->capacity;
    // Capacity 100, count 100, next 37: oldest is 37, and i = 99 maps to slot 36, the newest.
    // Count 3, next 3: oldest is 0.
    const uint32_t oldest = (capacity - ring->count + ring->next % capacity) % capacity;
    return &ring->entries[(oldest + i) % capacity];
}

// Returns EINVAL without options or a path, and 0 without changes if already installed, so a
// second path is ignored.
int swc_install(const swc_options* options)
{
    if (!options || !options->images_path)
        return EINVAL;
    if (g_installed.load(std::memory_order_acquire))
        return 0;
    pid_t expected = 0;
    if (g_main_thread.compare_exchange_strong(expected, pid_t(::syscall(SYS_gettid))))
        swc_record_thread_stack();
    // The unwinder behind backtrace() loads itself on first use, which allocates; doing that
    // here keeps the exit handler's call free of it.
    void* warmUp[4];
    backtrace(warmUp, 4);
    pthread_mutex_lock(&g_images_lock);
    // Longer paths are cut to 1023 bytes.
    std::strncpy(g_images_path, options->images_path, sizeof g_images_path - 1);
    g_images_path[sizeof g_images_path - 1] = '\0';
    // Read once per process; readlink does not terminate, so the NUL goes at n, and on failure the
    // path stays empty.
    if (g_exe_path[0] == '\0') {
        const ssize_t n = ::readlink("/proc/self/exe", g_exe_path, sizeof g_exe_path - 1);
        g_exe_path[n > 0 ? n : 0] = '\0';
    }
    // The flag is set under the lock before the first table write.
    g_installed.store(1, std::memory_order_release);
    refreshLocked();
    pthread_mutex_unlock(&g_images_lock);
    return 0;
}

// Only clears the flag; the path, the files and the main thread id remain.
void swc_uninstall(void)
{
    g_installed.store(0, std::memory_order_release);
}

int swc_installed(void)
{
    return g_installed.load(std::memory_order_acquire);
}

// Writes unconditionally; before install the empty path makes it a no-op.
void swc_refresh_images(void)
{
    pthread_mutex_lock(&g_images_lock);
    refreshLocked();
    pthread_mutex_unlock(&g_images_lock);
}

// Returns 1 when a rewrite was attempted, even one that failed. The counters are read before
// taking the lock.
int swc_refresh_images_if_changed(void)
{
    if (!g_installed.load(std::memory_order_acquire))
        return 0;
    TableWriter counters;
    dl_iterate_phdr(readCounters, &counters);
    pthread_mutex_lock(&g_images_lock);
    // When the loader reports no counters, both sides stay 0 and no rewrite happens.
    const bool rewrite = (counters.adds != g_images_adds || counters.subs != g_images_subs) && g_images_path[0] != '\0';
    if (rewrite)
        refreshLocked();
    pthread_mutex_unlock(&g_images_lock);
    return rewrite ? 1 : 0;
}

// Points at the internal buffer, which is empty before install.
const char* swc_images_path(void)
{
    return g_images_path;
}

// Returns the bytes read, up to capacity, stopping at end of file or an error; 0 if the open
// fails. The data is not terminated.
size_t swc_read_file(const char* path, void* buffer, size_t capacity)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t used = 0;
    while (used < capacity) {
        const ssize_t n = ::read(fd, static_cast<char*>(buffer) + used, capacity - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += std::size_t(n);
    }
    ::close(fd);
    return used;
}

int swc_write_fully(int fd, const void* data, size_t size)
{
    return writeFully(fd, data, size) ? 1 : 0;
}

// 0 before the first install.
pid_t swc_main_thread(void)
{
    return g_main_thread.load(std::memory_order_acquire);
}

// Reads at most 4095 bytes so a NUL always fits.
int swc_debugger_attached(void)
{
    char buffer[4096];
    const std::size_t used = swc_read_file("/proc/self/status", buffer, sizeof buffer - 1);
    buffer[used] = '\0';
    // The leading newline matches the field only at the start of a line.
    const char* field = std::strstr(buffer, "\nTracerPid:");
    if (!field)
        return 0;
    field += std::strlen("\nTracerPid:");
    while (*field == ' ' || *field == '\t')
        ++field;
    // Any tracer other than "0" is a debugger (or another tracer, which we treat alike).
    return (*field >= '1' && *field <= '9') ? 1 : 0;
}

} // extern "C"
