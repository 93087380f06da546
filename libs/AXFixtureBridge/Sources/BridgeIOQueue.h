#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace AXFixtureBridge {

// One thread that waits in poll() for readable descriptors and runs posted work between waits.
// The loopback server keeps its listener, its connections and every read on this one thread, so
// none of that state needs a lock. watch, unwatch, retire, post and postAfter may be called from
// any thread; callbacks always run on the queue's thread.
class BridgeIOQueue {
public:
    // `name` is given to the thread (the system keeps its first 15 bytes).
    explicit BridgeIOQueue(const char* name);
    ~BridgeIOQueue();

    BridgeIOQueue(const BridgeIOQueue&) = delete;
    BridgeIOQueue& operator=(const BridgeIOQueue&) = delete;

    void post(std::function<void()> work);
    void postAfter(std::chrono::milliseconds delay, std::function<void()> work);
    // Runs `work` on the queue's thread and returns once it ran; at once when called on that thread
    // or once the queue has stopped.
    void runAndWait(const std::function<void()>& work);

    // `onReadable` runs whenever poll() reports the descriptor readable, hung up or in error.
    void watch(int descriptor, std::function<void()> onReadable);
    void unwatch(int descriptor);
    // Stops watching the descriptor and closes it, on the queue's thread so that a poll in progress
    // never sees a number that was closed and reused.
    void retire(int descriptor);

    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    struct Timer {
        std::chrono::steady_clock::time_point due;
        std::function<void()> work;
    };

    void run();
    void wake();

    std::mutex m_mutex;
    std::vector<std::function<void()>> m_posted;
    std::vector<Timer> m_timers;
    std::map<int, std::shared_ptr<std::function<void()>>> m_watches;
    bool m_stopping = false;
    bool m_stopped = false;
    int m_wakeDescriptor = -1;
    std::thread m_thread;
};

} // namespace AXFixtureBridge
