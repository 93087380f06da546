#pragma once

#include <QString>

#include <concepts>
#include <exception>
#include <functional>

namespace Observability {

// One-line progress records that long-running work writes while automated tests run, so that a
// failing or hanging test shows which stage each item reached and when. Outside test runs a
// trace is disabled: it costs the creation of this small value and nothing else, and details
// are never computed.
//
// Lines read "[TestTrace] component=<c> id=<id> elapsed=<s>s stage=<stage> <details>", one per
// event; by default they go to standard error and, when TEST_UNDECLARED_OUTPUTS_DIR names a
// folder, to "test-trace-<pid>.log" in it. Writing never blocks the caller (see
// BufferedTraceSink). Copies share the start time and the sink; any thread may use a trace.
class TestTrace {
public:
    using Sink = std::function<void(const QString& line)>;

    // Whether traces are on for this process, read from the environment on every call: when
    // FENDREL_TEST_DIAGNOSTICS is set, exactly when it is "1" (so "0" or "" switch traces off
    // even under a test runner); otherwise when TEST_TARGET or XCTestConfigurationFilePath is
    // set, whatever its value.
    static bool isEnabled();

    // Starts the clock. A disabled trace ignores every later call. An enabled trace without a
    // sink of its own writes to the process-wide outputs described above.
    TestTrace(QString component, QString id, bool enabled = isEnabled(), Sink sink = {});

    // Writes one event line. `details` is called only when the trace is enabled. Line feeds in
    // the finished line (a carriage return with its line feed counted as one) become spaces.
    void event(const QString& stage) const { write(stage, QString()); }
    template <typename Details>
    requires std::invocable<Details&>
    void event(const QString& stage, Details&& details) const
    {
        if (m_sink)
            write(stage, QString(details()));
    }

    // Writes an event line whose details describe `error` (see failureDetails). A disabled
    // trace does not describe the error at all.
    void failure(const QString& stage, const std::exception& error) const;

    bool isActive() const { return bool(m_sink); }
    const QString& component() const { return m_component; }
    const QString& id() const { return m_id; }

    // "domain=<d> code=<c> description=<text>" for the error and for each underlying error
    // after it, at most four in all, joined by " underlying ". Errors without the
    // DescribedError interface read as domain "std", code 0 and their what().
    static QString failureDetails(const std::exception& error);

    // Seconds with exactly three fraction digits, "." as separator and no grouping. The
    // milliseconds are cut, not rounded, so a line never claims more time than had passed.
    static QString formatElapsed(long long nanoseconds);

    // The clock behind `elapsed`, in nanoseconds: it keeps counting while the machine sleeps,
    // so a trace across a suspend shows the time the test actually waited.
    static long long monotonicNanoseconds();

    static constexpr int maximumErrorDescriptions = 4;

private:
    void write(const QString& stage, const QString& details) const;

    QString m_component;
    QString m_id;
    long long m_started = 0;
    Sink m_sink;
};

} // namespace Observability
