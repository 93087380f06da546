#include "skerrow_crash.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

// Sampling another thread without a way to suspend it: the sampler sends the thread a reserved
// real-time signal, whose handler walks the thread's own frames from the interrupted registers
// into a static buffer and posts a semaphore. Nothing on the handler's path allocates, locks
// or reads memory outside the stack bounds recorded beforehand.

namespace {

constexpr int maxRecordedThreads = 32;
constexpr long sampleWaitNanoseconds = 50'000'000;

struct ThreadStack {
    std::atomic<pid_t> thread { 0 };
    std::atomic<uint64_t> lower { 0 };
    std::atomic<uint64_t> upper { 0 };
};
ThreadStack g_stacks[maxRecordedThreads];

// The one sample in flight: idle -> requested (by the sampler) -> walking (claimed by the
// handler) -> done (handler finished, semaphore posted) -> idle (sampler took the result).
// A sampler that gives up on a request takes it back (requested -> idle), so a late signal
// finds nothing to do.
enum SampleState : int { idle, requested, walking, done };
std::atomic<int> g_sample_state { idle };
std::atomic<pid_t> g_sample_target { 0 };
uint64_t g_sample_frames[SWC_MAX_FRAMES];
uint32_t g_sample_count = 0;
sem_t g_sample_done;
pthread_mutex_t g_sample_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_once_t g_sample_once = PTHREAD_ONCE_INIT;
bool g_sample_ready = false;

pid_t currentThread()
{
    return pid_t(::syscall(SYS_gettid));
}

int sampleSignal()
{
    return SIGRTMAX - 4;
}

void sampleHandler(int, siginfo_t*, void* context)
{
    const int savedErrno = errno;
    int expected = requested;
    const pid_t self = currentThread();
    if (g_sample_target.load(std::memory_order_acquire) == self
        && g_sample_state.compare_exchange_strong(expected, walking, std::memory_order_acq_rel)) {
        const auto* registers = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
        const uint64_t pc = uint64_t(registers[REG_RIP]);
        const uint64_t fp = uint64_t(registers[REG_RBP]);
        const uint64_t sp = uint64_t(registers[REG_RSP]);
        uint64_t lower = 0;
        uint64_t upper = 0;
        for (const ThreadStack& stack : g_stacks) {
            if (stack.thread.load(std::memory_order_acquire) == self) {
                lower = stack.lower.load(std::memory_order_relaxed);
                upper = stack.upper.load(std::memory_order_relaxed);
                break;
            }
        }
        // Frames lie above the interrupted stack pointer; without recorded bounds only the
        // program counter is safe to report.
        if (sp > lower)
            lower = sp;
        if (upper <= lower)
            lower = upper = 0;
        g_sample_count = swc_walk_frames(pc, 0, fp, lower, upper, g_sample_frames, SWC_MAX_FRAMES);
        g_sample_state.store(done, std::memory_order_release);
        sem_post(&g_sample_done);
    }
    errno = savedErrno;
}

void prepareSampling()
{
    if (sem_init(&g_sample_done, 0, 0) != 0)
        return;
    struct sigaction action { };
    action.sa_sigaction = sampleHandler;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    g_sample_ready = sigaction(sampleSignal(), &action, nullptr) == 0;
}

// Waits for the handler's post for at most 50 ms.
bool awaitSample()
{
    timespec deadline {};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += sampleWaitNanoseconds;
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    while (sem_timedwait(&g_sample_done, &deadline) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

uint32_t takeSample(uint64_t* out, uint32_t max)
{
    const uint32_t n = g_sample_count < max ? g_sample_count : max;
    for (uint32_t i = 0; i < n; ++i)
        out[i] = g_sample_frames[i];
    g_sample_state.store(idle, std::memory_order_release);
    return n;
}

} // namespace

extern "C" {

uint32_t swc_walk_frames(
    uint64_t pc, uint64_t lr, uint64_t fp, uint64_t lower, uint64_t upper, uint64_t* out, uint32_t max)
{
    if (max == 0)
        return 0;
    out[0] = pc;
    uint32_t n = 1;
    uint64_t firstReturn = 0;
    auto usable = [&](uint64_t frame) {
        return frame != 0 && (frame & 7) == 0 && frame >= lower && upper >= 16 && frame <= upper - 16;
    };
    if (usable(fp) && max > 1) {
        for (;;) {
            const uint64_t returnAddress = reinterpret_cast<const uint64_t*>(fp)[1];
            if (returnAddress == 0)
                break;
            out[n++] = returnAddress;
            if (firstReturn == 0)
                firstReturn = returnAddress;
            if (n >= max)
                break;
            const uint64_t next = reinterpret_cast<const uint64_t*>(fp)[0];
            // A chain that loops or runs downwards ends here.
            if (next <= fp || !usable(next))
                break;
            fp = next;
        }
    }
    if (lr != 0 && lr != firstReturn && n < max) {
        for (uint32_t i = n; i > 1; --i)
            out[i] = out[i - 1];
        out[1] = lr;
        n += 1;
    }
    return n;
}

int swc_record_thread_stack(void)
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void* address = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0 && address && size;
    pthread_attr_destroy(&attributes);
    if (!known)
        return 0;
    const pid_t self = currentThread();
    for (ThreadStack& stack : g_stacks) {
        pid_t expected = 0;
        const pid_t holder = stack.thread.load(std::memory_order_acquire);
        if (holder != self && !(holder == 0 && stack.thread.compare_exchange_strong(expected, self)))
            continue;
        // Cleared first so that a handler never pairs this thread with stale bounds.
        stack.upper.store(0, std::memory_order_relaxed);
        stack.lower.store(uint64_t(address), std::memory_order_relaxed);
        stack.upper.store(uint64_t(address) + size, std::memory_order_release);
        return 1;
    }
    return 0;
}

void swc_forget_thread_stack(void)
{
    const pid_t self = currentThread();
    for (ThreadStack& stack : g_stacks) {
        if (stack.thread.load(std::memory_order_acquire) != self)
            continue;
        // The bounds go before the owner: a sample signal taking this thread in between finds
        // its own place with no bounds, and walks nothing. Once the owner is cleared the place
        // may go to another thread, and no handler on this thread looks at it any more.
        stack.upper.store(0, std::memory_order_relaxed);
        stack.lower.store(0, std::memory_order_relaxed);
        stack.thread.store(0, std::memory_order_release);
    }
}

uint32_t swc_sample_thread(pid_t thread, uint64_t* out, uint32_t max)
{
    if (thread == 0 || thread == currentThread() || !out || max == 0)
        return 0;
    pthread_once(&g_sample_once, prepareSampling);
    if (!g_sample_ready)
        return 0;
    pthread_mutex_lock(&g_sample_lock);
    uint32_t result = 0;
    int state = g_sample_state.load(std::memory_order_acquire);
    if (state == done && sem_trywait(&g_sample_done) == 0) {
        // A walk that finished after its sampler gave up: discard it.
        g_sample_state.store(idle, std::memory_order_release);
        state = idle;
    }
    if (state == idle) {
        g_sample_target.store(thread, std::memory_order_release);
        g_sample_state.store(requested, std::memory_order_release);
        if (::syscall(SYS_tgkill, ::getpid(), thread, sampleSignal()) != 0) {
            g_sample_state.store(idle, std::memory_order_release);
        } else if (awaitSample()) {
            result = takeSample(out, max);
        } else {
            int expected = requested;
            if (g_sample_state.compare_exchange_strong(expected, idle, std::memory_order_acq_rel)) {
                // Never delivered in time; the late signal now finds nothing to do.
            } else if (awaitSample()) {
                // The handler claimed the request just as the wait ran out; its walk is short.
                result = takeSample(out, max);
            }
        }
    }
    pthread_mutex_unlock(&g_sample_lock);
    return result;
}

} // extern "C"
