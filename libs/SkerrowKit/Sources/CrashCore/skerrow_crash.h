#pragma once

// The crash core: plain functions with C linkage that run where little else may (the exit
// handler, a signal handler on a sampled thread, the watchdog thread). The state and ring
// functions neither allocate nor lock; their callers serialise access. The three layouts below
// outlive the process and are read back at the next launch, so every size and offset is part
// of the file format (pinned by static_assert in skerrow_crash.cpp).

#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SWC_TEXT_BYTES = 64,
    SWC_MAX_FRAMES = 256,
    SWC_STATE_FILE_SIZE = 65536,
    SWC_RING_CAPACITY = 100,
    SWC_IMAGE_PATH_BYTES = 256,
};

// The session state record at the start of the 65,536-byte state file.
typedef struct swc_state {
    char magic[4]; // "SWST"
    uint32_t version; // 1
    uint64_t launch_wall_ms;
    uint64_t launch_uptime_ms;
    uint64_t heartbeat_wall_ms;
    uint64_t heartbeat_uptime_ms;
    uint64_t foreground_wall_ms;
    uint64_t background_wall_ms;
    uint32_t foreground;
    uint32_t clean_exit;
    uint32_t report_written;
    uint32_t debugger_attached;
    uint32_t memory_warnings;
    uint32_t low_power_mode;
    uint32_t memory_pressure;
    int32_t thermal_state;
    uint64_t last_memory_warning_wall_ms;
    uint64_t memory_available_bytes;
    uint64_t memory_footprint_bytes;
    uint64_t physical_memory_bytes;
    float battery_level;
    uint32_t hang_in_progress;
    uint64_t hang_started_uptime_ms;
    uint64_t hang_duration_ms;
    uint32_t hang_sample_count;
    uint32_t reserved;
    uint64_t hang_sample[SWC_MAX_FRAMES];
    char app_version[SWC_TEXT_BYTES];
    char build[SWC_TEXT_BYTES];
    char os_version[SWC_TEXT_BYTES];
    char install_id[SWC_TEXT_BYTES];
    char session_id[SWC_TEXT_BYTES];
    char last_screen[SWC_TEXT_BYTES];
    uint32_t exit_called;
    uint32_t exit_sample_count;
    uint64_t exit_sample[SWC_MAX_FRAMES];
} swc_state;

// Text slots of swc_state_set_text; any other value selects last_screen.
enum {
    SWC_SLOT_APP_VERSION = 0,
    SWC_SLOT_BUILD = 1,
    SWC_SLOT_OS_VERSION = 2,
    SWC_SLOT_INSTALL_ID = 3,
    SWC_SLOT_SESSION_ID = 4,
    SWC_SLOT_LAST_SCREEN = 5,
};

typedef struct swc_breadcrumb {
    uint64_t wall_ms;
    char name[SWC_TEXT_BYTES];
    char screen[SWC_TEXT_BYTES];
} swc_breadcrumb;

// The breadcrumb ring; the whole ring file.
typedef struct swc_breadcrumb_ring {
    char magic[4]; // "SWBR"
    uint32_t version; // 1
    uint32_t capacity; // 100; anything outside 1...100 marks the ring as damaged
    uint32_t next;
    uint32_t count;
    uint32_t reserved;
    swc_breadcrumb entries[SWC_RING_CAPACITY];
} swc_breadcrumb_ring;

// The loaded-image table file: this header, then `count` records.
typedef struct swc_image_header {
    char magic[4]; // "SWIM"
    uint32_t version; // 1
    uint32_t count;
    uint32_t reserved;
} swc_image_header;

typedef struct swc_image_record {
    // The first 16 bytes of the object's build identifier, zero-padded; zero when it has none.
    uint8_t identifier[16];
    // Start and size of the object's first executable segment (its load address and 0 when it
    // has none).
    uint64_t text_base;
    uint64_t text_size;
    char path[SWC_IMAGE_PATH_BYTES];
} swc_image_record;

typedef struct swc_options {
    // The image-table file; empty means no table is written.
    const char* images_path;
} swc_options;

// --- state record
void swc_state_init(swc_state* state);
void swc_state_set_text(swc_state* state, uint32_t slot, const char* text);
uint64_t* swc_state_hang_sample(swc_state* state);
uint64_t* swc_state_exit_sample(swc_state* state);
void swc_state_set_hang_sample(swc_state* state, const uint64_t* frames, uint32_t count);
// While clean_exit is 0: exit_called = 1 and the calling thread's backtrace into exit_sample.
void swc_state_record_exit(swc_state* state);

// --- breadcrumb ring
void swc_ring_init(swc_breadcrumb_ring* ring);
void swc_ring_append(swc_breadcrumb_ring* ring, uint64_t wall_ms, const char* name, const char* screen);
// The i-th valid entry, oldest first; null for a damaged ring or i >= count.
const swc_breadcrumb* swc_ring_entry(const swc_breadcrumb_ring* ring, uint32_t i);

// --- capture switch and image table
// 22 (EINVAL) for null options or path; 0 otherwise (also when already installed, doing nothing).
int swc_install(const swc_options* options);
void swc_uninstall(void);
int swc_installed(void);
// Rewrites the image table whole (temporary file, then rename); nothing when no path is set.
void swc_refresh_images(void);
// The table record of one loaded object as the loader describes it; 0 (and nothing written)
// when the object has neither a build identifier nor an executable segment.
struct dl_phdr_info;
int swc_image_record_from(const struct dl_phdr_info* info, swc_image_record* record);
// There is no load notification on this platform: the periodic caller asks whether objects
// were loaded or unloaded since the last rewrite, and the table is rewritten only then (and
// only while installed). Answers 1 when it rewrote the table.
int swc_refresh_images_if_changed(void);
// The image-table file the last install named; empty before any install. Safe in a signal
// handler: the path only changes at install, and the table itself is replaced by a rename.
const char* swc_images_path(void);
// The thread id remembered by the first install (0 before it).
pid_t swc_main_thread(void);
// 1 when a tracer is attached to this process, else 0 (also when the query fails).
int swc_debugger_attached(void);

// --- plain file access for signal handlers (system calls only, interruptions retried)
// Reads the file into `buffer`, at most `capacity` bytes; answers how many were read (0 when it
// cannot be opened).
size_t swc_read_file(const char* path, void* buffer, size_t capacity);
// Writes every byte; 1 on success, 0 on any error.
int swc_write_fully(int fd, const void* data, size_t size);

// --- stacks (skerrow_stack.cpp)
// Frame-pointer walk from pc within [lower, upper); lr is inserted as the second address when
// non-zero (x86-64 has none: pass 0). Answers the number of addresses written.
uint32_t swc_walk_frames(
    uint64_t pc, uint64_t lr, uint64_t fp, uint64_t lower, uint64_t upper, uint64_t* out, uint32_t max);
// Records the calling thread's stack bounds so that it can be sampled safely later. The first
// install does this for the main thread; any other thread to be sampled calls it itself, and
// calls swc_forget_thread_stack before it ends. 1 when the bounds are recorded; 0 when they are
// unknown or all 32 places are taken.
int swc_record_thread_stack(void);
// Gives back the calling thread's place, so that threads that come and go never use up the
// places. Samples of this thread report only its program counter from then on. Only the thread
// itself gives its place back, so a sampling handler, which runs on the sampled thread, never
// reads a place that is being handed to another thread.
void swc_forget_thread_stack(void);
// Samples another thread's stack by signalling it; waits at most 50 ms. 0 on any failure, for
// thread 0 and for the calling thread.
uint32_t swc_sample_thread(pid_t thread, uint64_t* out, uint32_t max);

#ifdef __cplusplus
}
#endif
