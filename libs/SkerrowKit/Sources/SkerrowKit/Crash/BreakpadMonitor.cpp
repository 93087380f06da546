/*
 * Holds one process-wide minidump writer in a mutex-guarded singleton. setFactory stores how a
 * writer is made; start makes one only when none runs and a factory is set; release destroys it;
 * running reports whether one exists. Every call takes the same mutex.
 */
#include "BreakpadMonitor.h"

#include <QDir>

#include <mutex>

namespace SkerrowKit {

namespace {

struct Process {
    std::mutex mutex;
    std::unique_ptr<MinidumpHandler> handle;
    BreakpadMonitor::Factory factory;
};

Process& process()
{
    // Never destroyed: the exit handler and late threads may still ask for it during exit.
    static Process* const instance = new Process;
    return *instance;
}

} // namespace

bool BreakpadMonitor::start(const QString& dumpDirectory, const QString& product, const QString& version)
{
    Process& shared = process();
    std::lock_guard lock(shared.mutex);
    // A second start while a writer runs answers true without consulting a newer factory.
    if (shared.handle)
        return true;
    QDir().mkpath(dumpDirectory);
    if (shared.factory)
        shared.handle = shared.factory({ dumpDirectory, product, version });
    return shared.handle != nullptr;
}

void BreakpadMonitor::release()
{
    Process& shared = process();
    std::lock_guard lock(shared.mutex);
    shared.handle.reset();
}

bool BreakpadMonitor::running()
{
    Process& shared = process();
    std::lock_guard lock(shared.mutex);
    return shared.handle != nullptr;
}

void BreakpadMonitor::setFactory(Factory factory)
{
    Process& shared = process();
    std::lock_guard lock(shared.mutex);
    shared.factory = std::move(factory);
}

} // namespace SkerrowKit
