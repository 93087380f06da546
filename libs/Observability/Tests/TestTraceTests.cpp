/*
 * Checks TestTrace against controlled environments and capturing sinks. ScopedEnvironment sets
 * variables for one case and restores them when it goes out of scope. Lines collects sink output
 * under a mutex. ChainedError builds DescribedError chains of any length. The last test uses the
 * process-wide outputs; those are fixed at their first use, and the earlier tests here pass their
 * own sinks or a disabled flag.
 */
#include "DescribedError.h"
#include "TestTrace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

using namespace Observability;

namespace {

// How long a test waits for something that must happen before it calls it a hang; a slow or
// loaded machine never takes this long.
constexpr int hangCeilingMilliseconds = 120'000;

// Sets or removes environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    void set(const char* name, const std::optional<QByteArray>& value)
    {
        // The prior state is recorded, including whether the variable existed at all, so an unset
        // variable is unset again rather than set to empty.
        m_saved.push_back({ name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt });
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // Restoring in reverse order means a name set twice ends up with its original value, not
        // the intermediate one.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            it->second ? qputenv(it->first, *it->second) : qunsetenv(it->first);
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

struct Lines {
    std::mutex mutex;
    QStringList lines;
    TestTrace::Sink sink()
    {
        return [this](const QString& line) {
            std::lock_guard lock(mutex);
            lines << line;
        };
    }
};

class ChainedError : public std::runtime_error, public DescribedError {
public:
    ChainedError(int code, std::shared_ptr<const std::exception> underlying)
        : std::runtime_error("level " + std::to_string(code))
        , m_code(code)
        , m_underlying(std::move(underlying))
    {
    }
    QString errorDomain() const override { return QStringLiteral("Chain"); }
    long long errorCode() const override { return m_code; }
    const std::exception* underlyingError() const override { return m_underlying.get(); }

private:
    int m_code;
    std::shared_ptr<const std::exception> m_underlying;
};

} // namespace

TEST(TestTraceTests, EnabledFollowsTheEnvironment)
{
    using Value = std::optional<QByteArray>;
    struct Case {
        Value diagnostics, target, xctest;
        bool enabled;
    };
    // Worked rows: TEST_TARGET set but empty still enables; FENDREL_TEST_DIAGNOSTICS "0" or ""
    // disables even with TEST_TARGET "App"; and "true" is not "1", so it disables.
    const Case cases[] = {
        { {}, {}, {}, false },
        { {}, QByteArray(""), {}, true },
        { {}, {}, QByteArray("/tmp/x"), true },
        { QByteArray("1"), {}, {}, true },
        { QByteArray("0"), QByteArray("App"), {}, false },
        { QByteArray(""), QByteArray("App"), QByteArray("x"), false },
        { QByteArray("true"), {}, {}, false },
    };
    for (const auto& c : cases) {
        ScopedEnvironment environment;
        environment.set("FENDREL_TEST_DIAGNOSTICS", c.diagnostics);
        environment.set("TEST_TARGET", c.target);
        environment.set("XCTestConfigurationFilePath", c.xctest);
        EXPECT_EQ(TestTrace::isEnabled(), c.enabled)
            << c.diagnostics.value_or("<unset>").constData() << " " << c.target.value_or("<unset>").constData();
    }
}

TEST(TestTraceTests, DisabledTraceNeverComputesDetails)
{
    bool sinkCalled = false;
    // The sink is passed with enabled false, so it is dropped at construction and can never be
    // called.
    TestTrace trace(
        QStringLiteral("media"), QStringLiteral("a.png"), false, [&](const QString&) { sinkCalled = true; });
    bool detailsEvaluated = false;
    trace.event(QStringLiteral("decode"), [&] {
        detailsEvaluated = true;
        return QString();
    });
    trace.failure(QStringLiteral("decode"), std::runtime_error("boom"));
    EXPECT_FALSE(detailsEvaluated);
    EXPECT_FALSE(sinkCalled);
    EXPECT_FALSE(trace.isActive());
}

TEST(TestTraceTests, EventLinesHaveTheFixedShape)
{
    Lines lines;
    const TestTrace trace(QStringLiteral("feedback.media"), QStringLiteral("clip one.mov"), true, lines.sink());
    // The copy shares the sink and the start time, so its line lands in the same list.
    const TestTrace copy = trace;
    trace.event(QStringLiteral("start"));
    // "first\nsecond\r\nthird" should become "first second third", with the carriage return and
    // line feed pair giving a single space.
    copy.event(QStringLiteral("encode"), [] { return QStringLiteral("first\nsecond\r\nthird"); });
    trace.failure(QStringLiteral("upload"), std::runtime_error("no network"));

    ASSERT_EQ(lines.lines.size(), 3);
    const QRegularExpression shape(
        QStringLiteral("^\\[TestTrace\\] component=\\S+ id=.* elapsed=[0-9]+\\.[0-9]{3}s stage=\\S+ "));
    for (const auto& line : lines.lines) {
        EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << line.toStdString();
    }
    // With no details, the line ends in the separator space after the stage.
    EXPECT_TRUE(lines.lines[0].endsWith(QStringLiteral("stage=start "))) << lines.lines[0].toStdString();
    EXPECT_TRUE(lines.lines[0].contains(QStringLiteral(" id=clip one.mov elapsed=")));
    EXPECT_TRUE(lines.lines[1].endsWith(QStringLiteral("stage=encode first second third")))
        << lines.lines[1].toStdString();
    EXPECT_TRUE(lines.lines[2].endsWith(QStringLiteral("stage=upload domain=std code=0 description=no network")))
        << lines.lines[2].toStdString();
}

TEST(TestTraceTests, ElapsedSecondsHaveThreeDigits)
{
    // The milliseconds are cut, not rounded: 999,999 ns is still "0.000", and 1,234,567,899,999 ns
    // is 1,234,567 ms, giving "1234.567".
    const std::pair<long long, const char*> cases[] = {
        { 250'000'000, "0.250" },
        { 0, "0.000" },
        { 999'999, "0.000" },
        { 12'003'400'000, "12.003" },
        { 1'234'567'899'999, "1234.567" },
    };
    for (const auto& [nanoseconds, text] : cases)
        EXPECT_EQ(TestTrace::formatElapsed(nanoseconds), QString::fromLatin1(text)) << nanoseconds;
}

TEST(TestTraceTests, FailureDetailsFollowTheChainToFourErrors)
{
    std::shared_ptr<const std::exception> error = std::make_shared<std::logic_error>("root cause");
    // This builds level 1 wrapping 2, then 3, 4 and 5, and finally the logic_error: six errors, of
    // which only levels 1 to 4 may appear.
    for (int level = 5; level >= 1; --level)
        error = std::make_shared<ChainedError>(level, error);

    const QStringList segments = TestTrace::failureDetails(*error).split(QStringLiteral(" underlying "));
    EXPECT_EQ(segments,
        QStringList({ "domain=Chain code=1 description=level 1", "domain=Chain code=2 description=level 2",
            "domain=Chain code=3 description=level 3", "domain=Chain code=4 description=level 4" }));

    // A logic_error at the end of a chain shows up as domain "std", code 0.
    const ChainedError shortChain(7, std::make_shared<std::logic_error>("root cause"));
    EXPECT_EQ(TestTrace::failureDetails(shortChain),
        QStringLiteral("domain=Chain code=7 description=level 7 underlying domain=std code=0 description=root cause"));
}

TEST(TestTraceTests, DefaultOutputsWriteTheProcessTraceFile)
{
    // The process-wide outputs are decided at their first use, which in this executable is here.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("outputs"));
    ScopedEnvironment environment;
    environment.set("TEST_UNDECLARED_OUTPUTS_DIR", QFile::encodeName(folder));

    const TestTrace trace(QStringLiteral("media"), QStringLiteral("photo.png"), true);
    trace.event(QStringLiteral("one"));
    trace.event(QStringLiteral("two"), [] { return QStringLiteral("done"); });

    QFile file(QDir(folder).filePath(QStringLiteral("test-trace-%1.log").arg(QCoreApplication::applicationPid())));
    QByteArray contents;
    QDeadlineTimer deadline(hangCeilingMilliseconds);
    // Writing happens on the buffered sink's own schedule, so the file is polled every 5 ms until
    // two line feeds appear or the hang ceiling passes.
    while (contents.count('\n') < 2 && !deadline.hasExpired()) {
        QThread::msleep(5);
        if (file.open(QIODevice::ReadOnly)) {
            contents = file.readAll();
            file.close();
        }
    }
    const QList<QByteArray> lines = contents.split('\n');
    // Two lines that each end in a line feed split into three parts, the last of them empty.
    ASSERT_EQ(lines.size(), 3) << contents.constData();
    EXPECT_TRUE(lines[0].startsWith("[TestTrace] component=media id=photo.png elapsed=")) << lines[0].constData();
    EXPECT_TRUE(lines[1].endsWith("stage=two done")) << lines[1].constData();
}
