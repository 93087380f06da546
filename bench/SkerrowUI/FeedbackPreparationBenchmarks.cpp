// Preparing one pick into a report: camera-sized pictures (copied, written again without their
// location, converted to PNG) and a 1 GiB movie (copied, remuxed), each beside what the plain
// command line tools take for the same job. Peak resident memory is measured in a child
// process of its own per pick, so one measurement's buffers can't hide in another's.
#include "FeedbackMediaFixtures.h"
#include "FeedbackPreparation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace SkerrowUI;
using namespace FeedbackMediaFixtures;

// Fixtures are made once per run, in one folder that lives as long as the process.
QTemporaryDir& fixtures()
{
    static QTemporaryDir folder;
    return folder;
}

QString fixture(const QString& name, const std::function<bool(const QString&)>& make)
{
    const QString path = fixtures().filePath(name);
    if (!QFile::exists(path) && !make(path))
        return {};
    return path;
}

QString camera(const QString& name, QSize size, const char* format, const QStringList& tags = {})
{
    return fixture(name, [&](const QString& path) {
        if (qstrcmp(format, "heic") == 0)
            return writeHeic(markedPicture(size), path, 6);
        return writePicture(markedPicture(size), path, format) && (tags.isEmpty() || tag(path, tags));
    });
}

QString jpeg24(bool located)
{
    const QStringList gps { QStringLiteral("-GPSLatitude=48.85"), QStringLiteral("-GPSLatitudeRef=N") };
    return located ? camera(QStringLiteral("gps.jpg"), { 6000, 4000 }, "jpeg", gps)
                   : camera(QStringLiteral("plain.jpg"), { 6000, 4000 }, "jpeg", { QStringLiteral("-Make=Bench") });
}

// Just under 1 GiB of uncompressed 1080p pictures: quick to make, and nearly as large as a movie
// may be.
QString movie(bool located)
{
    return fixture(located ? QStringLiteral("located.mov") : QStringLiteral("plain.mov"), [&](const QString& path) {
        QStringList arguments { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc=size=1920x1080:rate=30"), QStringLiteral("-frames:v"), QStringLiteral("255"),
            QStringLiteral("-c:v"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("uyvy422") };
        if (located)
            arguments << QStringLiteral("-metadata") << QStringLiteral("location=+48.8577+002.2950/");
        return !run(QStringLiteral("ffmpeg"), arguments << path).isNull();
    });
}

// Prepares `path` once into a fresh folder; whether that succeeded.
bool prepareOnce(const QString& path)
{
    QTemporaryDir report;
    const FeedbackMedia::Result result
        = FeedbackMedia::prepare({ path, false }, { report.filePath(QStringLiteral("r")) });
    return std::holds_alternative<FeedbackMedia::Prepared>(result);
}

const char* const prepareOnceOption = "--prepare-once";

// The child's own peak resident size, which it prints when done: a spawned process's resource
// usage would also count what its parent had resident before the new program started.
long long ownPeakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The peak resident size of a fresh process of this program that prepares `path` once, in
// bytes; 0 when it failed.
double childPeakBytes(const QString& path)
{
    QProcess child;
    child.start(QStringLiteral("/proc/self/exe"), { QString::fromLatin1(prepareOnceOption), path });
    if (!child.waitForFinished(600'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return 0;
    return double(child.readAllStandardOutput().trimmed().toLongLong()) * 1024;
}

void preparePick(benchmark::State& state, const QString& path)
{
    if (path.isEmpty()) {
        state.SkipWithError("the fixture could not be made (scripts/setup installs its tools)");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir report;
        const FeedbackMedia::Result result
            = FeedbackMedia::prepare({ path, false }, { report.filePath(QStringLiteral("r")) });
        if (!std::holds_alternative<FeedbackMedia::Prepared>(result))
            state.SkipWithError("preparation failed");
        state.PauseTiming();
        report.remove();
        state.ResumeTiming();
    }
    state.counters["peak_rss"]
        = benchmark::Counter(childPeakBytes(path), benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

// The same file through a command line tool, for comparison.
void runTool(benchmark::State& state, const QString& path, const QString& program, const QStringList& before,
    const QStringList& after)
{
    if (path.isEmpty()) {
        state.SkipWithError("the fixture could not be made");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir folder;
        const QString out = folder.filePath(QStringLiteral("out.mov"));
        if (run(program, before + QStringList { path } + after + QStringList { out }).isNull())
            state.SkipWithError("the tool failed");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

void Jpeg24MegapixelsCopied(benchmark::State& state)
{
    preparePick(state, jpeg24(false));
}
void Jpeg24MegapixelsWithoutGps(benchmark::State& state)
{
    preparePick(state, jpeg24(true));
}
void Heic12Megapixels(benchmark::State& state)
{
    preparePick(state, camera(QStringLiteral("phone.heic"), { 4032, 3024 }, "heic"));
}
void Tiff50MegapixelsToPng(benchmark::State& state)
{
    preparePick(state, camera(QStringLiteral("scan.tiff"), { 8660, 5774 }, "tiff"));
}
void Movie1GiBCopied(benchmark::State& state)
{
    preparePick(state, movie(false));
}
void Movie1GiBCp(benchmark::State& state)
{
    runTool(state, movie(false), QStringLiteral("cp"), {}, {});
}
void Movie1GiBRemuxed(benchmark::State& state)
{
    preparePick(state, movie(true));
}
void Movie1GiBFfmpegStreamCopy(benchmark::State& state)
{
    runTool(state, movie(true), QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i") },
        { QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-c"), QStringLiteral("copy") });
}

BENCHMARK(Jpeg24MegapixelsCopied)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Jpeg24MegapixelsWithoutGps)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Heic12Megapixels)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Tiff50MegapixelsToPng)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(Movie1GiBCopied)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Movie1GiBCp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Movie1GiBRemuxed)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Movie1GiBFfmpegStreamCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The child that childPeakBytes measures.
    if (argc == 3 && qstrcmp(argv[1], prepareOnceOption) == 0) {
        if (!prepareOnce(QFile::decodeName(argv[2])))
            return 1;
        std::printf("%lld\n", ownPeakKilobytes());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
