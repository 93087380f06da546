// The ingest peer as a process of its own, for tests that run the application itself: it prints
// its host ("http://127.0.0.1:<port>") on the first line, then one line of compact JSON for every
// call it answers, and serves until it is sent SIGTERM or SIGINT.
#include "SkerrowIngestPeer.h"

#include <QJsonDocument>

#include <csignal>
#include <cstdio>
#include <mutex>

int main()
{
    // Blocked before the server's threads start, so that they inherit the mask and the signal
    // reaches the wait below rather than ending the process half-way through a line.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

    std::mutex output;
    SkerrowKit::SkerrowIngestPeer peer([&output](const QJsonObject& record) {
        const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact);
        std::lock_guard lock(output);
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    });
    {
        std::lock_guard lock(output);
        std::printf("%s\n", peer.host().toString().toUtf8().constData());
        std::fflush(stdout);
    }
    int received = 0;
    sigwait(&stopping, &received);
    return 0;
}
