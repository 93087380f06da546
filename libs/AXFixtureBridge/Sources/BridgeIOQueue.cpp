/*
 * A single worker thread loops over poll() on an eventfd used for wake-ups plus every watched
 * descriptor. Callers on any thread change the posted work, timers or watches under one mutex and
 * then write to the eventfd, so a blocked poll returns and the loop rebuilds its descriptor list.
 * Each round first runs posted work and due timers outside the lock; only a round with no work
 * polls, drains the eventfd and calls back the descriptors reported ready. The destructor sets
 * m_stopping, and the thread then sets m_stopped, runs what was still posted and exits; after that
 * post runs work inline and postAfter drops it.
 */
#include "BridgeIOQueue.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <future>
#include <system_error>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace AXFixtureBridge {

BridgeIOQueue::BridgeIOQueue(const char* name)
{
    // Nonblocking, so wake never blocks on a full counter and the drain in run never blocks on an
    // empty one.
    m_wakeDescriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeDescriptor < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    // Started only once the eventfd exists, because run polls it from its first round.
    m_thread = std::thread([this] { run(); });
    std::string shortName(name);
    // Linux thread names hold at most 15 bytes plus the terminator, and a longer name makes
    // pthread_setname_np fail.
    shortName.resize(std::min<size_t>(shortName.size(), 15));
    pthread_setname_np(m_thread.native_handle(), shortName.c_str());
}

BridgeIOQueue::~BridgeIOQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    wake();
    if (m_thread.joinable()) {
        // Called from a callback on the queue's own thread, joining would wait on itself, so the
        // thread is detached instead.
        if (isCurrent())
            m_thread.detach();
        else
            m_thread.join();
    }
    ::close(m_wakeDescriptor);
}

void BridgeIOQueue::post(std::function<void()> work)
{
    bool stopped;
    {
        std::lock_guard lock(m_mutex);
        // Checking m_stopped and appending under the same lock means work either lands before the
        // thread's final drain or runs inline below, never both and never neither.
        stopped = m_stopped;
        if (!stopped)
            m_posted.push_back(std::move(work));
    }
    // Work posted after the thread ended runs at once, so that retiring a descriptor still closes it.
    if (stopped)
        work();
    else
        wake();
}

void BridgeIOQueue::postAfter(std::chrono::milliseconds delay, std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        // Once stopped, no thread is left to fire timers, so the work is dropped.
        if (m_stopped)
            return;
        m_timers.push_back({ std::chrono::steady_clock::now() + delay, std::move(work) });
    }
    wake();
}

void BridgeIOQueue::runAndWait(const std::function<void()>& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    // The posted closure owns the promise through the shared pointer; capturing `work` by
    // reference holds because this call waits until it ran, and after a stop post runs it inline
    // so the wait ends at once.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    post([&work, done] {
        work();
        done->set_value();
    });
    finished.wait();
}

void BridgeIOQueue::watch(int descriptor, std::function<void()> onReadable)
{
    {
        std::lock_guard lock(m_mutex);
        // A shared pointer lets run copy the callback and call it without the lock, so an unwatch
        // during the callback does not destroy the running function; watching a descriptor again
        // replaces its callback.
        m_watches[descriptor] = std::make_shared<std::function<void()>>(std::move(onReadable));
    }
    wake();
}

void BridgeIOQueue::unwatch(int descriptor)
{
    {
        std::lock_guard lock(m_mutex);
        m_watches.erase(descriptor);
    }
    wake();
}

void BridgeIOQueue::retire(int descriptor)
{
    post([this, descriptor] {
        {
            std::lock_guard lock(m_mutex);
            m_watches.erase(descriptor);
        }
        ::close(descriptor);
    });
}

void BridgeIOQueue::wake()
{
    const uint64_t one = 1;
    // Adding 1 makes the eventfd readable; a failed write can only mean the counter is full, which
    // leaves it readable anyway.
    [[maybe_unused]] auto written = ::write(m_wakeDescriptor, &one, sizeof one);
}

void BridgeIOQueue::run()
{
    std::vector<pollfd> descriptors;
    for (;;) {
        std::vector<std::function<void()>> work;
        int timeout = -1;
        {
            std::unique_lock lock(m_mutex);
            if (m_stopping) {
                m_stopped = true;
                // On stop, posted work is run one last time outside the lock; pending timers are
                // discarded.
                work.swap(m_posted);
                lock.unlock();
                for (auto& item : work)
                    item();
                return;
            }
            work.swap(m_posted);
            const auto now = std::chrono::steady_clock::now();
            // Not-yet-due timers end up first; the due ones after dueEnd are moved into this
            // round's work in no fixed order.
            auto dueEnd = std::partition(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.due > now; });
            for (auto it = dueEnd; it != m_timers.end(); ++it)
                work.push_back(std::move(it->work));
            m_timers.erase(dueEnd, m_timers.end());
            for (const auto& timer : m_timers) {
                // Rounded up so poll does not wake just before a due time and spin: 0.4 ms left
                // gives 1, not 0. With no timers the timeout stays -1 and poll waits without
                // limit.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(timer.due - now).count();
                timeout = timeout < 0 ? int(left) : std::min(timeout, int(left));
            }
            descriptors.clear();
            // Index 0 is always the wake descriptor; the watched ones follow in map order.
            descriptors.push_back({ m_wakeDescriptor, POLLIN, 0 });
            for (const auto& [descriptor, callback] : m_watches)
                descriptors.push_back({ descriptor, POLLIN, 0 });
        }
        if (!work.empty()) {
            for (auto& item : work)
                item();
            // The list built above may name descriptors the work just closed or miss new ones, so
            // polling waits for a fresh round.
            continue; // the work may have changed the watches
        }

        const int ready = ::poll(descriptors.data(), descriptors.size(), timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            qFatal("fixture bridge: poll failed: %s", std::generic_category().message(errno).c_str());
        }
        if (descriptors[0].revents) {
            uint64_t count;
            // Reading resets the eventfd counter to zero, so the next poll blocks again.
            [[maybe_unused]] auto read = ::read(m_wakeDescriptor, &count, sizeof count);
        }
        for (size_t index = 1; index < descriptors.size(); ++index) {
            if (!descriptors[index].revents)
                continue;
            std::shared_ptr<std::function<void()>> callback;
            {
                std::lock_guard lock(m_mutex);
                // Looked up by descriptor again since the map may have changed after the poll list
                // was built.
                auto found = m_watches.find(descriptors[index].fd);
                if (found != m_watches.end())
                    callback = found->second;
            }
            // A callback earlier in this round may have unwatched this descriptor.
            if (callback)
                (*callback)();
        }
    }
}

} // namespace AXFixtureBridge
