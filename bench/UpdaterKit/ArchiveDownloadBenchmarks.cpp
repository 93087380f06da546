// Downloading a large update archive: the process's memory while the archive streams into its
// file and while its signature is checked from that file, against the archive's size. The
// archive is served by Python's http.server in a process of its own, so that the serving side's
// memory is not counted.
#include "ArchiveDownload.h"
#include "Ed25519SigningKey.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace UpdaterKit;

namespace {

// Measures how much memory the process gains while a 512 MiB archive (512 << 20 = 536,870,912
// bytes) downloads into a file, and then while its signature is checked from that file. The
// archive and its signature are made once. A local HTTP server is started and probed until it
// accepts connections. Each phase then runs inside peaksDuring, which samples /proc/self/status on
// a second thread. The peaks above the starting level are reported in MiB, next to the archive's
// size.
constexpr std::int64_t archiveSize = std::int64_t(512) << 20;

// A field of /proc/self/status in bytes ("VmRSS", "RssAnon").
std::int64_t statusBytes(const char* field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Each line reads like "VmRSS:   123456 kB": the text after the field name and colon is
    // trimmed, and the first word is taken as kibibytes, so 123456 gives 126,418,944 bytes.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qsizetype(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    // A missing field reads as 0, as does an unreadable file.
    return 0;
}

// The highest resident and anonymous memory while `work` runs, above what it was before.
struct Peaks {
    std::int64_t resident = 0;
    std::int64_t anonymous = 0;
};

// Both peaks start at 0 and only grow, so they never go below 0 even when memory falls under its
// level before `work`.
template <typename Work> Peaks peaksDuring(Work work)
{
    const std::int64_t residentBefore = statusBytes("VmRSS");
    const std::int64_t anonymousBefore = statusBytes("RssAnon");
    // The sampler polls this flag between its 2 ms sleeps, so it may take one more sample after
    // `work` returns.
    std::atomic<bool> done = false;
    Peaks peaks;
    std::thread sampler([&] {
        while (!done) {
            peaks.resident = std::max(peaks.resident, statusBytes("VmRSS") - residentBefore);
            peaks.anonymous = std::max(peaks.anonymous, statusBytes("RssAnon") - anonymousBefore);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    work();
    done = true;
    // Joining before the return means the sampler no longer writes `peaks` once they are copied
    // out.
    sampler.join();
    return peaks;
}

void downloadHalfAGigabyteArchive(benchmark::State& state)
{
    QTemporaryDir served;
    const QString archivePath = served.filePath("Corvia-20.tar.gz");
    {
        QFile archive(archivePath);
        // Resizing sets the file's length without writing the bytes; the closing brace closes the
        // file before it is mapped for signing.
        if (!archive.open(QIODevice::WriteOnly) || !archive.resize(archiveSize)) {
            state.SkipWithError("cannot make the archive");
            return;
        }
    }
    // Signed over the mapped file, so the benchmark needs no second copy either.
    const Ed25519SigningKey key = Ed25519SigningKey::generate();
    QString signature;
    {
        const int fd = ::open(QFile::encodeName(archivePath).constData(), O_RDONLY | O_CLOEXEC);
        void* mapped = ::mmap(nullptr, std::size_t(archiveSize), PROT_READ, MAP_PRIVATE, fd, 0);
        signature = QString::fromLatin1(
            key.sign(QByteArrayView(static_cast<const char*>(mapped), qsizetype(archiveSize))).toBase64());
        ::munmap(mapped, std::size_t(archiveSize));
        ::close(fd);
    }

    QProcess server;
    // The port is derived from the process id: for pid 48213, 48213 % 1000 = 213, giving port
    // 39213.
    const int port = 39000 + int(::getpid() % 1000);
    server.start(
        "python3", { "-m", "http.server", "--bind", "127.0.0.1", "--directory", served.path(), QString::number(port) });
    // A successful connect to the loopback address on the port shows that the server is listening.
    const auto accepts = [port] {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(port));
        const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        return connected;
    };
    bool listening = false;
    // This allows up to 600 probes 100 ms apart, about a minute, for python3 to start.
    for (int tries = 0; tries < 600 && !listening; ++tries) {
        listening = accepts();
        if (!listening)
            QThread::msleep(100);
    }
    if (!listening) {
        state.SkipWithError("the archive server did not start");
        return;
    }

    QTemporaryDir install;
    const QString downloadPath = install.filePath("Corvia.download");
    HTTPKit::HTTPClientOptions options;
    options.useProxies = false;
    options.timeout = std::chrono::minutes(10);
    const HTTPKit::HTTPClient client(options);
    Peaks downloading;
    Peaks verifying;
    // With Iterations(1) the loop runs once, so `downloading` and `verifying` hold that single
    // run's peaks.
    for (auto _ : state) {
        downloading = peaksDuring([&] {
            ArchiveDownload::download(client, QUrl(QStringLiteral("http://127.0.0.1:%1/Corvia-20.tar.gz").arg(port)),
                downloadPath, archiveSize, {}, {});
        });
        verifying = peaksDuring([&] {
            if (ArchiveDownload::verify(downloadPath, signature, key.publicKey()))
                state.SkipWithError("the archive did not verify");
        });
    }
    // The server is stopped and waited for before the counters are written.
    server.terminate();
    server.waitForFinished();
    constexpr double mebibyte = 1 << 20;
    state.counters["archive_MiB"] = double(archiveSize) / mebibyte;
    state.counters["download_peak_rss_MiB"] = double(downloading.resident) / mebibyte;
    state.counters["download_peak_anon_MiB"] = double(downloading.anonymous) / mebibyte;
    state.counters["verify_peak_rss_MiB"] = double(verifying.resident) / mebibyte;
    state.counters["verify_peak_anon_MiB"] = double(verifying.anonymous) / mebibyte;
    state.SetBytesProcessed(state.iterations() * archiveSize);
}
BENCHMARK(downloadHalfAGigabyteArchive)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
