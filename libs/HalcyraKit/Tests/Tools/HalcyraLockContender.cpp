// Takes the session lock of the given access group again and again, and around each hold
// appends "enter <pid>" and "leave <pid>" lines to the given file, so that a test running two
// of these can see whether their holds ever overlapped. A hold without the lock is written as
// "unlocked <pid>".
#include "KeychainSessionStore.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

void append(int file, const char* what)
{
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%s %d\n", what, int(::getpid()));
    // O_APPEND makes each whole line one atomic write, whichever process writes it.
    if (::write(file, line, std::size_t(length)) != length)
        std::exit(3);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 4)
        return 2;
    HalcyraKit::KeychainSessionStore store(QString::fromLocal8Bit(argv[1]));
    const int file = ::open(argv[2], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return 2;
    const int rounds = std::atoi(argv[3]);
    for (int round = 0; round < rounds; ++round) {
        const HalcyraKit::HalcyraSessionLease lease = store.lock().result();
        append(file, lease.holder ? "enter" : "unlocked");
        QThread::msleep(15);
        append(file, lease.holder ? "leave" : "unlocked");
        store.unlock(lease);
    }
    ::close(file);
    return 0;
}
