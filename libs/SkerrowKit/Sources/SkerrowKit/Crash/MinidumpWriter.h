#pragma once

#include "BreakpadMonitor.h"

#include <QString>

namespace SkerrowKit {

// Our minidump writer. While one exists, a crash signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGTRAP) or an uncaught C++ exception writes "<id>.dmp" into the dump folder: the
// system, the crashing thread's registers and stack, the signal and the loaded modules from the
// crash core's image table. Then "Config-<id>" names it, with the crash time (and, for an
// exception, its type and message). The handler then hands the signal to whoever had it before,
// so the process still ends by it.
//
// Only the crashing thread is written. The handler allocates nothing and takes no lock: its
// buffers are made when the writer is, and it reads the image table and the memory map into
// them with plain system calls.
class MinidumpWriter final : public MinidumpHandler {
public:
    // Makes the process's writer; null while another one exists.
    static BreakpadMonitor::Factory factory();

    // Installs the handlers (and an alternate signal stack on this thread, which should be the
    // GUI thread). Prefer `factory`, which keeps to one writer per process.
    explicit MinidumpWriter(const MinidumpSettings& settings);
    // Gives the signals and the terminate handler back to whoever had them before.
    ~MinidumpWriter() override;

    MinidumpWriter(const MinidumpWriter&) = delete;
    MinidumpWriter& operator=(const MinidumpWriter&) = delete;

    // Writes a dump of the calling thread now, as the handler would for `signal`; answers the
    // dump's identifier, empty when it could not be written. For measurements and checks: the
    // process goes on.
    QString writeNow(int signal);
};

} // namespace SkerrowKit
