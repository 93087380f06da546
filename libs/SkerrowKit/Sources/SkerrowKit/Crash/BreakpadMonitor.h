#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace SkerrowKit {

// A running minidump writer: it holds its signal handlers until released.
class MinidumpHandler {
public:
    virtual ~MinidumpHandler() = default;
};

// What a minidump writer is started with.
struct MinidumpSettings {
    QString dumpDirectory;
    QString product;
    QString version;
};

// The process-wide minidump writer. The writer itself is plugged in through `setFactory`; until
// one is, `start` answers false and crash capture consists of the mapped files only.
class BreakpadMonitor {
public:
    using Factory = std::function<std::unique_ptr<MinidumpHandler>(const MinidumpSettings&)>;

    // Creates the dump directory (failures ignored) and the writer, once per process until
    // released; true when a writer runs.
    static bool start(const QString& dumpDirectory, const QString& product, const QString& version);
    // Releases the writer (consent withdrawn).
    static void release();
    static bool running();

    // Replaces the writer factory (none: no writer). Takes effect at the next start.
    static void setFactory(Factory factory);
};

} // namespace SkerrowKit
