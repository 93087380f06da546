/*
 * Each trace takes its start time when constructed, and keeps a sink only when enabled, so an
 * empty sink is the one switch that every write checks. A write stamps the elapsed time, builds
 * the fixed line, flattens line feeds and passes the result to the sink. The default sink sends
 * each line to two buffered process-wide outputs. Both are created lazily and never freed:
 * standard error always, and an artifact file only when the environment named a folder at the
 * first traced line. Failure lines describe an error chain by following DescribedError links.
 */
#include "TestTrace.h"

#include "BufferedTraceSink.h"
#include "DescribedError.h"
#include "TraceOutputs.h"

#include <QStringList>

#include <memory>
#include <time.h>

namespace Observability {

namespace {

// Queue length of each process-wide buffered output; the buffered sink tests show that a stalled
// output keeps only the newest lines up to this count.
constexpr int outputCapacity = 64;

// Both outputs live for the rest of the process once used. They are never destroyed, so a
// trace written by a thread that outlives static destruction still finds them.
BufferedTraceSink& standardErrorSink()
{
    static auto* sink = new BufferedTraceSink(
        QStringLiteral("fendrel.test-trace.stderr"), outputCapacity, TraceOutputs::standardError());
    return *sink;
}

// Decided once, from the environment at the first traced line.
BufferedTraceSink* artifactSink()
{
    // The lambda runs once, at the first call, so setting or clearing TEST_UNDECLARED_OUTPUTS_DIR
    // later has no effect; a null result leaves standard error as the only output.
    static BufferedTraceSink* sink = []() -> BufferedTraceSink* {
        const auto folder = TraceOutputs::artifactFolderFromEnvironment();
        if (!folder)
            return nullptr;
        return new BufferedTraceSink(
            QStringLiteral("fendrel.test-trace.artifact"), outputCapacity, TraceOutputs::artifactFile(*folder));
    }();
    return sink;
}

void writeToProcessOutputs(const QString& line)
{
    // With a folder named, each line is queued to the artifact file first and then to standard
    // error.
    if (auto* artifact = artifactSink())
        artifact->emitLine(line);
    standardErrorSink().emitLine(line);
}

QString describeOne(const std::exception& error)
{
    QString domain = QStringLiteral("std");
    long long code = 0;
    // Only errors that implement DescribedError supply a domain and code; any other std::exception
    // keeps "std" and 0, for example "domain=std code=0 description=no network".
    if (const auto* described = dynamic_cast<const DescribedError*>(&error)) {
        domain = described->errorDomain();
        code = described->errorCode();
    }
    return QStringLiteral("domain=%1 code=%2 description=%3")
        .arg(domain, QString::number(code), QString::fromUtf8(error.what()));
}

} // namespace

bool TestTrace::isEnabled()
{
    // An explicit setting wins over the runner variables: "0", "" or "true" all switch traces off,
    // because only the exact text "1" counts.
    if (qEnvironmentVariableIsSet("FENDREL_TEST_DIAGNOSTICS"))
        return qEnvironmentVariable("FENDREL_TEST_DIAGNOSTICS") == QLatin1String("1");
    return qEnvironmentVariableIsSet("TEST_TARGET") || qEnvironmentVariableIsSet("XCTestConfigurationFilePath");
}

TestTrace::TestTrace(QString component, QString id, bool enabled, Sink sink)
    : m_component(std::move(component))
    , m_id(std::move(id))
    , m_started(monotonicNanoseconds())
{
    // The clock starts even for a disabled trace, but its sink stays empty, so every later call
    // returns at once.
    if (!enabled)
        return;
    // Passing no sink selects the process-wide outputs.
    m_sink = sink ? std::move(sink) : Sink(writeToProcessOutputs);
}

long long TestTrace::monotonicNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    // For example, 3 s and 5 ns give 3,000,000,005.
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

QString TestTrace::formatElapsed(long long nanoseconds)
{
    // Integer arithmetic keeps the digits exact and independent of the locale.
    const long long milliseconds = nanoseconds / 1'000'000;
    // Worked case: 12,003,400,000 ns becomes 12003 ms, so the line shows "12" and "003"; the field
    // width of 3 with '0' keeps 5 ms as "005".
    return QStringLiteral("%1.%2").arg(milliseconds / 1000).arg(milliseconds % 1000, 3, 10, QLatin1Char('0'));
}

void TestTrace::write(const QString& stage, const QString& details) const
{
    if (!m_sink)
        return;
    // Elapsed time is measured when the line is written, not when the event was requested.
    const QString elapsed = formatElapsed(monotonicNanoseconds() - m_started);
    QString line = QStringLiteral("[TestTrace] component=") + m_component + QStringLiteral(" id=") + m_id
        + QStringLiteral(" elapsed=") + elapsed + QStringLiteral("s stage=") + stage + QLatin1Char(' ') + details;
    // A carriage return with its line feed would still break the line, so the pair goes as one.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    // Line feeds left over after the pair are replaced one by one; a lone carriage return stays as
    // it is.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_sink(line);
}

void TestTrace::failure(const QString& stage, const std::exception& error) const
{
    if (!m_sink)
        return;
    // The early return above means a disabled trace never builds the error chain text.
    write(stage, failureDetails(error));
}

QString TestTrace::failureDetails(const std::exception& error)
{
    QStringList descriptions;
    const std::exception* current = &error;
    // The walk ends after four entries, at an error without DescribedError, or at a null
    // underlying error; a chain of six therefore shows only its first four.
    while (current && descriptions.size() < maximumErrorDescriptions) {
        descriptions << describeOne(*current);
        const auto* described = dynamic_cast<const DescribedError*>(current);
        current = described ? described->underlyingError() : nullptr;
    }
    return descriptions.join(QLatin1String(" underlying "));
}

} // namespace Observability
