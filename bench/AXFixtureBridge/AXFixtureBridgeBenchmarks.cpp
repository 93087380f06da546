// The fixture bridge under load: large request bodies (the time should grow linearly with the
// body, the memory stay near it) and many small requests at once (no descriptor left behind).
#include "LoopbackHTTPServer.h"

#include <QDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace AXFixtureBridge;

namespace {

LoopbackHTTPServer& server()
{
    static auto* instance = [] {
        auto* created = new LoopbackHTTPServer(std::nullopt);
        created->registerRoute(QStringLiteral("POST"), QStringLiteral("/upload"), [](const BridgeRequest& request) {
            return BridgeResponse::ok({ { "size", request.body.size() } });
        });
        created->registerRoute(QStringLiteral("GET"), QStringLiteral("/health"), [](const BridgeRequest&) {
            return BridgeResponse::ok({ { "seeded", true } });
        });
        created->start();
        created->ready().waitForFinished();
        return created;
    }();
    return *instance;
}

quint16 port()
{
    return server().ready().result();
}

// Sends `request` in writes of at most `chunk` bytes and returns the size of the reply.
qsizetype exchange(const QByteArray& request, qsizetype chunk)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return 0;
    }
    for (qsizetype sent = 0; sent < request.size();) {
        const auto written = ::send(
            descriptor, request.constData() + sent, size_t(std::min(chunk, request.size() - sent)), MSG_NOSIGNAL);
        if (written <= 0)
            break;
        sent += written;
    }
    qsizetype received = 0;
    char buffer[4096];
    for (ssize_t got; (got = ::recv(descriptor, buffer, sizeof buffer, 0)) > 0;)
        received += got;
    ::close(descriptor);
    return received;
}

long peakResidentKilobytes()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

qsizetype openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

void largeBody(benchmark::State& state)
{
    const qsizetype bodySize = state.range(0) * 1024 * 1024;
    const qsizetype chunk = state.range(1) == 0 ? bodySize + 1024 : state.range(1) * 1024;
    // Built in place, so the client holds the body once.
    QByteArray request = "POST /upload HTTP/1.1\r\nContent-Length: " + QByteArray::number(bodySize) + "\r\n\r\n";
    request.append(bodySize, 'x');
    server();
    for (auto _ : state)
        benchmark::DoNotOptimize(exchange(request, chunk));
    state.SetBytesProcessed(state.iterations() * request.size());
    state.SetComplexityN(bodySize);
    // The process's peak so far; run one case alone to read it against the request the client
    // holds (the body once) and the server's buffer (the body once more).
    state.counters["peak_resident_MiB"] = double(peakResidentKilobytes()) / 1024;
    state.counters["body_MiB"] = double(state.range(0));
}
// One write of the whole request, and writes of 64 KiB; 5 to 20 MiB for the growth in time.
BENCHMARK(largeBody)->ArgsProduct({ { 5, 10, 20 }, { 0, 64 } })->Unit(benchmark::kMillisecond)->UseRealTime();

// Eight clients that each send /health, wait for the reply and start again, for `duration`.
int64_t loadHealth(std::chrono::milliseconds duration)
{
    const QByteArray request = "GET /health HTTP/1.1\r\n\r\n";
    std::atomic<int64_t> answered = 0;
    std::atomic<bool> stop = false;
    std::vector<std::thread> clients;
    for (int index = 0; index < 8; ++index)
        clients.emplace_back([&] {
            while (!stop)
                if (exchange(request, request.size()) > 0)
                    ++answered;
        });
    std::this_thread::sleep_for(duration);
    stop = true;
    for (auto& client : clients)
        client.join();
    return answered;
}

void healthUnderLoad(benchmark::State& state)
{
    server();
    // The handler pool's threads keep a few descriptors of their own once started; start them
    // before the baseline is taken.
    loadHealth(std::chrono::milliseconds(300));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const qsizetype baseline = openDescriptors();
    int64_t answered = 0;
    for (auto _ : state)
        answered += loadHealth(std::chrono::seconds(state.range(0)));
    // Replies close their connections on the pool; give the last ones a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    state.counters["requests_per_s"] = benchmark::Counter(double(answered), benchmark::Counter::kIsRate);
    state.counters["descriptors_left"] = double(openDescriptors() - baseline);
}
// 8 connections at a time for 10 seconds.
BENCHMARK(healthUnderLoad)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
