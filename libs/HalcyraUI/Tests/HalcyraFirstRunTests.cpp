/*
 * Tests the first-run flow: the per-app flag record, the presentation that turns it into a launch
 * decision, and the page model. A record keeps one boolean per app in a defaults file, and
 * shouldShow combines it with test-mode environment variables, but only when overrides are
 * honoured. A presentation reads the record once when it is built and changes only through
 * setShowsFirstRun. The model moves between the intro and sign-up pages using a phase callback,
 * and finishing writes the flag and runs the host's action once.
 */
#include "HalcyraFirstRunModel.h"
#include "HalcyraFirstRunPresentation.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace HalcyraUI;
using Phase = HalcyraKit::Halcyra::Phase;
using Page = HalcyraFirstRunModel::Page;
using LaunchBehavior = HalcyraFirstRunPresentation::LaunchBehavior;

namespace {

// Each pair becomes one variable. An empty map yields an empty environment, so shouldShow sees no
// variables at all.
QProcessEnvironment environmentOf(const std::map<QString, QString>& values)
{
    QProcessEnvironment environment;
    for (const auto& [name, value] : values)
        environment.insert(name, value);
    return environment;
}

// A record in a defaults file of its own, with the flag as given (none: never written).
struct RecordFile {
    // Declared before record because record's initializer calls folder.filePath. Members are built
    // in declaration order, so swapping the two would use a directory that does not exist yet.
    QTemporaryDir folder;
    HalcyraFirstRunRecord record { QStringLiteral("corvia"),
        Platform::UserDefaults(folder.filePath(QStringLiteral("defaults.ini"))) };

    // nullopt leaves the key absent rather than writing false, because the record test tells
    // "never written" apart from a stored false.
    explicit RecordFile(std::optional<bool> flag = std::nullopt)
    {
        if (flag)
            record.defaults.setValue(QStringLiteral("halcyra.firstRun.corvia.v1"), *flag);
    }

    // The flag as a fresh store reads it from the file.
    std::optional<bool> storedFlag() const
    {
        // A second store on the same path, so the check sees what reached the file rather than
        // what record.defaults holds.
        const Platform::UserDefaults reread(folder.filePath(QStringLiteral("defaults.ini")));
        const QString key = QStringLiteral("halcyra.firstRun.corvia.v1");
        // An absent key maps to nullopt, so a missing key and a stored false compare differently
        // against the expected optional.
        return reread.contains(key) ? std::optional(reread.boolValue(key)) : std::nullopt;
    }
};

} // namespace

// The table expects a stored true to hide the flow even when a test run asks to show it. Without
// honoured overrides the environment is ignored and a missing or false flag shows the flow. With
// overrides, mode "1" together with first-run "show" shows it, while mode "1" with any other value
// or no value hides it. A mode that is not exactly "1" falls back to the flag.
TEST(HalcyraFirstRunRecordTest, ShouldShow)
{
    const QString mode = QStringLiteral("TREVIK_UI_TEST_MODE");
    const QString firstRun = QStringLiteral("TREVIK_AX_FIRST_RUN");
    const std::map<QString, QString> none;
    const std::map<QString, QString> testShow { { mode, "1" }, { firstRun, "show" } };
    const std::map<QString, QString> testOnly { { mode, "1" } };
    struct Case {
        const char* name;
        std::optional<bool> flag;
        std::map<QString, QString> environment;
        bool honoured;
        bool due;
    };
    // Example: "honoured: test run, another value" has mode "1" and value "Show", so the expected
    // result is false. The comparison is case-sensitive and "Show" is not "show".
    const Case cases[] = {
        { "finished, test run asks to show, this build", true, testShow, false, false },
        { "finished, test run asks to show, overrides honoured", true, testShow, true, false },
        { "no flag, test run, this build", std::nullopt, testOnly, false, true },
        { "false flag, test run asks to show, this build", false, testShow, false, true },
        { "no flag, no variables, this build", std::nullopt, none, false, true },
        { "honoured: test run without the variable", std::nullopt, testOnly, true, false },
        { "honoured: test run asks to show", std::nullopt, testShow, true, true },
        { "honoured: test run, another value", std::nullopt, { { mode, "1" }, { firstRun, "Show" } }, true, false },
        { "honoured: test mode 0", std::nullopt, { { mode, "0" }, { firstRun, "hide" } }, true, true },
        { "honoured: test mode absent", std::nullopt, { { firstRun, "hide" } }, true, true },
        { "honoured: test mode not exactly 1", std::nullopt, { { mode, " 1" } }, true, true },
    };
    for (const Case& c : cases) {
        RecordFile file(c.flag);
        EXPECT_EQ(file.record.shouldShow(environmentOf(c.environment), c.honoured), c.due) << c.name;
        // The one-argument overload is checked only on the unhonoured rows, where it must agree
        // with passing false.
        if (!c.honoured) {
            EXPECT_EQ(file.record.shouldShow(environmentOf(c.environment)), c.due) << c.name;
        }
        // Asking must never write: the stored flag afterwards equals the seeded one, including
        // staying absent.
        EXPECT_EQ(file.storedFlag(), c.flag) << c.name;
    }
}

// The key embeds the app identifier. A second app sharing the same defaults file reads its own
// key, so the first app's true flag does not hide the flow for the second.
TEST(HalcyraFirstRunRecordTest, FlagIsPerApp)
{
    RecordFile file(true);
    HalcyraFirstRunRecord other { QStringLiteral("corvia2"), file.record.defaults };
    EXPECT_EQ(other.key(), QStringLiteral("halcyra.firstRun.corvia2.v1"));
    EXPECT_TRUE(other.shouldShow({}));
}

// The decision is made once. Later writes to the record neither change showsFirstRun nor emit a
// signal. Only setShowsFirstRun changes it, and the two launch behaviours are always opposite.
TEST(HalcyraFirstRunPresentationTest, DecidedOnceAtConstruction)
{
    RecordFile file;
    HalcyraFirstRunPresentation presentation(file.record, {});
    QSignalSpy changed(&presentation, &HalcyraFirstRunPresentation::showsFirstRunChanged);
    EXPECT_TRUE(presentation.showsFirstRun());
    EXPECT_EQ(presentation.mainWindowLaunchBehavior(), LaunchBehavior::suppressed);
    EXPECT_EQ(presentation.firstRunLaunchBehavior(), LaunchBehavior::presented);

    file.record.markFinished();
    EXPECT_TRUE(presentation.showsFirstRun());
    // markFinished only writes the record, so the existing presentation still reports the first
    // run as showing.
    EXPECT_EQ(changed.count(), 0);

    presentation.setShowsFirstRun(false);
    // The repeated false is not a change, so the spy counts one signal.
    presentation.setShowsFirstRun(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(presentation.mainWindowLaunchBehavior(), LaunchBehavior::presented);
    EXPECT_EQ(presentation.firstRunLaunchBehavior(), LaunchBehavior::suppressed);

    // A presentation built after markFinished reads the stored true and does not show the flow.
    EXPECT_FALSE(HalcyraFirstRunPresentation(file.record, {}).showsFirstRun());
}

// Raw values must match exactly: a different case or an empty string yields no page.
TEST(HalcyraFirstRunModelTest, PageRawValuesAreExact)
{
    const std::pair<QString, std::optional<Page>> cases[] = {
        { QStringLiteral("intro"), Page::intro },
        { QStringLiteral("signUp"), Page::signUp },
        { QStringLiteral("Intro"), std::nullopt },
        { QStringLiteral("signup"), std::nullopt },
        { QString(), std::nullopt },
    };
    for (const auto& [raw, page] : cases)
        EXPECT_EQ(Platform::fromString<Page>(raw), page) << raw.toStdString();
}

// Each row: construction, then a run of events, with the page, the flag and the number of
// times the host was told at the end.
TEST(HalcyraFirstRunModelTest, Transitions)
{
    // finish and toSignUp map to move(nullopt) and move(Page::signUp). signIn and signOut only
    // change the phase the callback returns, and the model sees the change after a later sync.
    enum class Event { next, sync, back, finish, signIn, signOut, toSignUp };
    struct Case {
        const char* name;
        bool showsIntro;
        Phase phase;
        std::vector<Event> events;
        std::optional<Page> page;
        bool flag;
        int finished;
    };
    using enum Event;
    // Trace of "continue while loading, then signed in": next while loading goes to signUp, signIn
    // changes the phase, and sync finishes, giving no page, a stored flag and one call. In "no
    // intro, signed in", the model finishes during construction, so the flag is written but the
    // count stays 0 because setOnFinish is installed afterwards.
    const Case cases[] = {
        { "intro first", true, Phase::signedIn, {}, Page::intro, false, 0 },
        { "no intro, signed in: finished at once", false, Phase::signedIn, {}, std::nullopt, true, 0 },
        { "no intro, signed out", false, Phase::signedOut, {}, Page::signUp, false, 0 },
        { "no intro, loading", false, Phase::loading, {}, Page::signUp, false, 0 },
        { "continue while signed in", true, Phase::signedIn, { next }, std::nullopt, true, 1 },
        { "continue while signed out", true, Phase::signedOut, { next }, Page::signUp, false, 0 },
        { "continue while loading, then signed in", true, Phase::loading, { next, signIn, sync }, std::nullopt, true,
            1 },
        { "sign-in while on the intro does not move", true, Phase::signedOut, { signIn, sync }, Page::intro, false, 0 },
        { "sign-out on the offer does not move back", true, Phase::signedIn, { toSignUp, signOut, sync }, Page::signUp,
            false, 0 },
        { "next on the offer changes nothing", true, Phase::signedOut, { next, next }, Page::signUp, false, 0 },
        { "back on the intro changes nothing", true, Phase::signedOut, { back }, Page::intro, false, 0 },
        { "back from the offer", true, Phase::signedOut, { next, back }, Page::intro, false, 0 },
        { "no back without intro", false, Phase::signedOut, { back }, Page::signUp, false, 0 },
        { "escape then not now", true, Phase::signedOut, { next, finish, finish }, std::nullopt, true, 1 },
        { "finish then window closed", true, Phase::loading, { finish, finish }, std::nullopt, true, 1 },
        { "finished stays finished", true, Phase::signedOut, { finish, next, back, signIn, sync }, std::nullopt, true,
            1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row runs with and without a record. Pages and finish counts must match in both
        // runs, and only the run with a record writes anything.
        for (const bool withRecord : { true, false }) {
            RecordFile file;
            Phase phase = c.phase;
            // phase is captured by reference, so signIn and signOut events change what the model
            // reads on its next call.
            HalcyraFirstRunModel model(
                [&phase] { return phase; }, withRecord ? std::optional(file.record) : std::nullopt, c.showsIntro);
            int finished = 0;
            model.setOnFinish([&] { ++finished; });
            for (Event event : c.events) {
                switch (event) {
                case next:
                    model.next();
                    break;
                case sync:
                    model.sync();
                    break;
                case back:
                    model.back();
                    break;
                case finish:
                    model.move(std::nullopt);
                    break;
                case toSignUp:
                    model.move(Page::signUp);
                    break;
                case signIn:
                    phase = Phase::signedIn;
                    break;
                case signOut:
                    phase = Phase::signedOut;
                    break;
                }
            }
            EXPECT_EQ(model.page(), c.page);
            // The flag is expected only when a record exists and the row finishes. An unfinished
            // run never writes false.
            EXPECT_EQ(file.storedFlag(), withRecord && c.flag ? std::optional(true) : std::nullopt) << withRecord;
            EXPECT_EQ(finished, c.finished);
        }
    }
}

// previousPage is intro only while sign-up is shown after an intro. It is nullopt on the intro
// itself, after finishing, and when the intro is skipped.
TEST(HalcyraFirstRunModelTest, PreviousPage)
{
    Phase phase = Phase::signedOut;
    HalcyraFirstRunModel withIntro([&phase] { return phase; }, std::nullopt, true);
    EXPECT_EQ(withIntro.previousPage(), std::nullopt);
    withIntro.next();
    EXPECT_EQ(withIntro.previousPage(), Page::intro);
    withIntro.move(std::nullopt);
    EXPECT_EQ(withIntro.previousPage(), std::nullopt);

    HalcyraFirstRunModel withoutIntro([&phase] { return phase; }, std::nullopt, false);
    EXPECT_EQ(withoutIntro.page(), Page::signUp);
    EXPECT_EQ(withoutIntro.previousPage(), std::nullopt);
}

// The host's action may itself close the window, which finishes the flow again; it still runs
// once, and a page change is announced only when the page really changes.
TEST(HalcyraFirstRunModelTest, FinishActionRunsOnceEvenWhenItReenters)
{
    // The host action re-enters move(nullopt) from inside the finish. The expectations are one
    // run, one page-change signal and a cleared action afterwards.
    Phase phase = Phase::signedOut;
    HalcyraFirstRunModel model([&phase] { return phase; }, std::nullopt, true);
    QSignalSpy changed(&model, &HalcyraFirstRunModel::pageChanged);
    int finished = 0;
    model.setOnFinish([&] {
        ++finished;
        model.move(std::nullopt);
    });
    // Moving to the page already shown emits nothing.
    model.move(Page::intro);
    EXPECT_EQ(changed.count(), 0);
    model.move(std::nullopt);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(changed.count(), 1);
    // onFinish() is expected to return an empty action once the flow has finished.
    EXPECT_FALSE(model.onFinish());
}
