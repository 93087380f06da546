// Process start to first render: the time from starting a new process to its first preview of a
// photo, measured on the probe program next to this benchmark (FirstRenderProbeMain.cpp), which
// does what the application does on its way to showing a photo and nothing else. Most of a
// start is the dynamic loader mapping shared libraries, so the count of loaded objects is
// reported beside the time.
#include "DrawnCutouts.h"
#include "RasterImage.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace corvia;

// The cut-out as the library stores one: the drawn bottle at import size, as our own PNG.
const QString& cutoutFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("cutout.png"));
        QFile out(file);
        const QByteArray data = RasterImage::encode(
            synthetic::bottleCutout(8).convertToFormat(RasterImage::pixelFormat), PhotoExportFormat::png);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
            qFatal("Unable to write the cut-out");
        return file;
    }();
    return path;
}

// The probe to start: the one built beside this benchmark, or the program CORVIA_FIRST_RENDER_PROBE
// names, so that an older build's probe can be timed by the same clock for a before/after pair.
std::string probePath()
{
    const QByteArray chosen = qgetenv("CORVIA_FIRST_RENDER_PROBE");
    return chosen.isEmpty() ? std::string(CORVIA_FIRST_RENDER_PROBE) : chosen.toStdString();
}

// Runs the probe once; answers the number of shared objects it loaded, or -1 when it failed. The
// clock stops when the probe reports its render: how long the process then takes to end is no
// part of its first render, so the wait for its exit runs with the timing paused.
int runProbe(benchmark::State& state, const std::string& probe, const std::string& cutout)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    char* const arguments[] = { const_cast<char*>(probe.c_str()), const_cast<char*>(cutout.c_str()), nullptr };
    pid_t child = 0;
    const int spawned = posix_spawn(&child, probe.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    char text[32] = {};
    ssize_t length = 0;
    for (ssize_t got = 0; spawned == 0 && length < ssize_t(sizeof text) - 1 && !std::strchr(text, '\n')
         && (got = ::read(pipe[0], text + length, sizeof text - 1 - std::size_t(length))) > 0;)
        length += got;
    state.PauseTiming();
    ::close(pipe[0]);
    int status = 0;
    const bool ended
        = spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    state.ResumeTiming();
    return ended ? std::atoi(text) : -1;
}

void processStartToFirstRender(benchmark::State& state)
{
    const std::string probe = probePath();
    const std::string cutout = cutoutFile().toStdString();
    int objects = 0;
    for (auto _ : state) {
        objects = runProbe(state, probe, cutout);
        if (objects < 0) {
            state.SkipWithError("the probe failed");
            break;
        }
    }
    state.counters["shared_objects"] = objects;
}

} // namespace

BENCHMARK(processStartToFirstRender)->Unit(benchmark::kMillisecond)->UseRealTime();
