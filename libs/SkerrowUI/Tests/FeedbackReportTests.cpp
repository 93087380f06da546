/*
 * Drives FeedbackReport through its public calls against the fake preparer and fake submitter,
 * checking admission order and limits, notices, when sending is offered, what reaches the
 * submitter, and when signals fire. Each test builds a report with makeReport, feeds it picks
 * through addAll or a kept add task, then reads the report's state. The fixture derives from
 * FeedbackScratchRoot, so every report's scratch folder lands in a fresh runtime folder for that
 * test. The preparer and submitter are fixture members, and the callbacks handed to each report
 * capture pointers to them, so they must outlive every report a test makes.
 */
#include "FeedbackReport.h"
#include "FeedbackReportDoubles.h"
#include "FeedbackScratchRoot.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QSignalSpy>
#include <QtConcurrent>
#include <QThread>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>

using namespace SkerrowUI;
using Platform::testing::writeFile;
using SkerrowKit::SkerrowFeedback;
using Problem = FeedbackNotice::Problem;
using Stage = FeedbackReport::Stage;

namespace {

class FeedbackReportTest : public FeedbackScratchRoot {
protected:
    // With withSubmit false the report gets an empty Submit; the send cases below expect that to
    // end in Problem::saveFailed with no call recorded.
    std::shared_ptr<FeedbackReport> makeReport(bool shares = false, bool withSubmit = true)
    {
        return FeedbackReport::create(FeedbackReport::Source::menu, shares,
            withSubmit ? submitter.submit() : FeedbackReport::Submit {}, preparer.preparer());
    }
    // Blocks until the whole add has finished, so later assertions see the final attachments and
    // notice; tests that look at an add midway call report.add themselves and keep the task.
    void addAll(FeedbackReport& report, std::vector<FeedbackPick> picks)
    {
        QCoro::waitFor(report.add(std::move(picks)));
    }

    FakePreparer preparer;
    FakeSubmit submitter;
};

} // namespace

TEST_F(FeedbackReportTest, TwelvePicksAdmitTenInPickOrderTwoAtATime)
{
    auto report = makeReport();
    std::vector<FeedbackPick> picks;
    for (int i = 0; i < 12; ++i)
        picks.push_back(preparer.pick({ .latencyMs = (12 - i) * 4 })); // later picks finish first

    addAll(*report, picks);

    ASSERT_EQ(report->attachments().size(), 10u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(preparer.pickOf(report->attachments()[i].attachment.file), picks[i].path) << i;
    // The fake tracks its peak number of concurrent preparations, so this pins the report to two
    // at a time and also requires that it actually reaches two.
    EXPECT_EQ(preparer.mostAtOnce(), 2);
    // Ten of twelve admitted gives notAllAdded with the first flag set; the budget cases further
    // down expect the other flag instead.
    EXPECT_EQ(report->mediaNotice(), FeedbackNotice::notAllAdded(true, false));
    EXPECT_EQ(report->pendingAttachments(), 0);
    // Every pick is owned, so each file must be gone afterwards, including the two that were not
    // admitted.
    for (const FeedbackPick& pick : picks)
        EXPECT_FALSE(QFileInfo::exists(pick.path)) << pick.path.toStdString();
    EXPECT_TRUE(report->hasChanges());
}

TEST_F(FeedbackReportTest, AnotherAddsPendingPicksShrinkTheBatch)
{
    auto report = makeReport();
    addAll(*report, preparer.picks(6));

    // Gated picks wait inside the fake until open(), so these three stay pending for the rest of
    // the test.
    QCoro::Task<> first = report->add(preparer.picks(3, { .gated = true }));
    EXPECT_EQ(report->pendingAttachments(), 3);
    EXPECT_EQ(report->addUnavailableReason(), std::nullopt);

    QCoro::Task<> second = report->add(preparer.picks(2));
    // Six attached and three pending leave room for one, so only one of the two new picks is taken
    // and pending goes from 3 to 4.
    EXPECT_EQ(report->pendingAttachments(), 4); // a batch of one: the room left
    QCoro::waitFor(second);
    EXPECT_EQ(report->attachments().size(), 7u);
    EXPECT_EQ(report->mediaNotice(), FeedbackNotice::notAllAdded(true, false));
    EXPECT_EQ(report->addUnavailableReason(), FeedbackNotice::attachmentLimit()); // 7 + 3 pending
    EXPECT_FALSE(report->canSend());

    // Once the gate opens the first batch lands, 7 + 3 = 10, and the test expects the notice from
    // the shrunken second batch to be cleared by then.
    preparer.open();
    QCoro::waitFor(first);
    EXPECT_EQ(report->attachments().size(), 10u);
    EXPECT_EQ(report->mediaNotice(), std::nullopt);
    EXPECT_TRUE(report->canSend());
}

TEST_F(FeedbackReportTest, FailedPreparationsAndTheBudgetSumUpInOneNotice)
{
    using Script = FakePreparer::Script;
    const Script unreadable { .failure = FeedbackMedia::Failure::unreadable };
    const Script tooLarge { .failure = FeedbackMedia::Failure::tooLarge };
    // Two of these fill the budget exactly. In the third case that leaves no room for the default
    // pick, whose size is the few bytes the fake writes: unreadable, half, half, default admits 2.
    const Script half { .size = FeedbackBudget::maxBytes / 2 };
    struct Case {
        const char* name;
        std::vector<Script> scripts;
        std::size_t admitted;
        std::optional<FeedbackNotice> notice;
    };
    const std::vector<Case> cases {
        { "all added", { Script {}, Script {} }, 2, std::nullopt },
        { "unreadable among added", { Script {}, unreadable }, 1, FeedbackNotice::unreadableMedia() },
        { "unreadable and over budget", { unreadable, half, half, Script {} }, 2,
            FeedbackNotice::notAllAdded(false, true) },
        { "video over the whole budget", { tooLarge }, 0, FeedbackNotice::notAllAdded(false, true) },
        { "nothing offered", {}, 0, std::nullopt },
    };
    for (const Case& c : cases) {
        auto report = makeReport();
        std::vector<FeedbackPick> picks;
        for (const Script& script : c.scripts)
            picks.push_back(preparer.pick(script));
        addAll(*report, picks);
        EXPECT_EQ(report->attachments().size(), c.admitted) << c.name;
        EXPECT_EQ(report->mediaNotice(), c.notice) << c.name;
        // The scratch folder must hold only the admitted files: a failed preparation writes none,
        // and an over-budget one that the fake did write must be removed.
        EXPECT_EQ(QDir(report->files().path).entryList(QDir::Files).size(), qsizetype(c.admitted)) << c.name;
    }
}

TEST_F(FeedbackReportTest, ExactBudgetLeavesNoRoomForMore)
{
    auto report = makeReport();
    // maxBytes − 100 plus 100 is exactly maxBytes, and the report counts that as full.
    addAll(*report, { preparer.pick({ .size = FeedbackBudget::maxBytes - 100 }), preparer.pick({ .size = 100 }) });
    EXPECT_EQ(report->attachments().size(), 2u);
    EXPECT_EQ(report->addUnavailableReason(), FeedbackNotice::budgetFull());
}

TEST_F(FeedbackReportTest, SendIsOfferedForEveryNoteButAnEmptyOrTooLongOne)
{
    const QString limit(16'384, QLatin1Char('x'));
    struct Case {
        QString message;
        bool shares;
        bool include;
        bool withSubmit;
        bool canSend;
        bool hasChanges;
    };
    // Columns are message, shares, include, withSubmit, canSend, hasChanges. A whitespace-only
    // note counts as a change but can't be sent, and a missing submitter alone is enough to block
    // sending.
    const std::vector<Case> cases {
        { "", false, false, true, false, false },
        { " ", false, false, true, false, true },
        { " \n ", false, false, true, false, true },
        { "hello", false, false, true, true, true },
        { "hello", false, false, false, false, true },
        { limit, false, false, true, true, true },
        { limit + "x", false, false, true, false, true },
        { limit + " ", false, false, true, false, true }, // too long only by a trailing space
        { QString(8'193, QChar(0x00E9)), false, false, true, false, true }, // 16,386 UTF-8 bytes
        { "", true, true, true, false, false }, // sharing anyway: the toggle is no change
        { "", false, true, true, false, true },
    };
    for (const Case& c : cases) {
        auto report = makeReport(c.shares, c.withSubmit);
        report->setMessage(c.message);
        report->setIncludeDiagnostics(c.include);
        EXPECT_EQ(report->canSend(), c.canSend) << c.message.left(12).toStdString() << " " << c.message.size();
        EXPECT_EQ(report->hasChanges(), c.hasChanges) << c.message.left(12).toStdString();
    }
}

TEST_F(FeedbackReportTest, SendingHandsOverTheTrimmedNoteAndTheRightFlag)
{
    struct Case {
        bool shares;
        bool include;
        bool flag;
    };
    // flag is what the submitter receives: false when the user already shares diagnostics,
    // whatever the toggle says, and otherwise the toggle's own value.
    for (const Case c : { Case { true, true, false }, Case { false, true, true }, Case { false, false, false } }) {
        submitter.calls.clear();
        auto report = makeReport(c.shares);
        report->setMessage("  it broke \n");
        report->setIncludeDiagnostics(c.include);
        addAll(*report, preparer.picks(1));
        EXPECT_TRUE(QCoro::waitFor(report->send()));
        EXPECT_EQ(report->stage(), Stage::sent);
        ASSERT_EQ(submitter.calls.size(), 1u);
        EXPECT_EQ(submitter.calls[0].first.message, "it broke");
        EXPECT_EQ(submitter.calls[0].first.attachments.size(), 1u);
        EXPECT_EQ(submitter.calls[0].second, c.flag);
        // Once sent, a second send returns false and the call count stays at one.
        EXPECT_FALSE(QCoro::waitFor(report->send()));
        EXPECT_EQ(submitter.calls.size(), 1u);
    }
}

TEST_F(FeedbackReportTest, FailedSendsSayWhyAndKeepTheReport)
{
    struct Case {
        const char* name;
        QString message;
        bool withSubmit;
        std::optional<Problem> refusal;
        bool throwsOther;
        Problem shown;
        std::size_t submitted;
    };
    const std::vector<Case> cases {
        { "blank", " \n\t", true, {}, false, Problem::empty, 0 },
        { "too long", QString(16'385, QLatin1Char('x')), true, {}, false, Problem::messageTooLong, 0 },
        { "no service", "hello", false, {}, false, Problem::saveFailed, 0 },
        { "outbox full", "hello", true, Problem::outboxFull, false, Problem::outboxFull, 1 },
        { "not a problem", "hello", true, {}, true, Problem::saveFailed, 1 },
    };
    for (const Case& c : cases) {
        // A fresh fake per case, so neither recorded calls nor a refusal carry over from the
        // previous case.
        submitter = FakeSubmit {};
        submitter.refusal = c.refusal;
        submitter.throwsOther = c.throwsOther;
        auto report = makeReport(false, c.withSubmit);
        // Cases that reach the submitter also carry an attachment, so the check below shows a
        // failed send keeps it.
        if (c.submitted)
            addAll(*report, preparer.picks(1));
        report->setMessage(c.message);
        const auto attachments = report->attachments();

        EXPECT_FALSE(QCoro::waitFor(report->send())) << c.name;
        EXPECT_EQ(report->notice(), FeedbackNotice::problem(c.shown)) << c.name;
        EXPECT_EQ(report->stage(), Stage::editing) << c.name;
        EXPECT_EQ(report->message(), c.message) << c.name;
        EXPECT_EQ(report->attachments(), attachments) << c.name;
        EXPECT_EQ(submitter.calls.size(), c.submitted) << c.name;
    }
}

TEST_F(FeedbackReportTest, WhileSendingNothingElseChangesTheReport)
{
    // An engaged held promise makes the submit future stay unfinished until the test finishes it,
    // which keeps the report in the sending stage.
    submitter.held.emplace();
    auto report = makeReport(false);
    report->setMessage("hello");
    addAll(*report, preparer.picks(1));
    report->setIncludeDiagnostics(true);

    QCoro::Task<bool> sending = report->send();
    EXPECT_EQ(report->stage(), Stage::sending);
    EXPECT_FALSE(report->canSend());
    EXPECT_FALSE(QCoro::waitFor(report->send()));

    const FeedbackPick owned = preparer.pick({});
    // An add during sending is refused, but the owned pick's file is still deleted.
    addAll(*report, { owned });
    EXPECT_FALSE(QFileInfo::exists(owned.path));
    report->removeAttachment(report->attachments().front().id);
    // Consent changes are ignored while sending, so sharesDiagnostics stays false.
    report->refreshConsent(true);
    EXPECT_EQ(report->attachments().size(), 1u);
    EXPECT_FALSE(report->sharesDiagnostics());
    EXPECT_EQ(submitter.calls.size(), 1u);
    EXPECT_TRUE(submitter.calls[0].second); // not sharing: the toggle is handed over

    // Finishing the held promise with an id completes the send the report has been waiting on.
    submitter.held->addResult(QStringLiteral("id"));
    submitter.held->finish();
    EXPECT_TRUE(QCoro::waitFor(sending));
    EXPECT_EQ(report->stage(), Stage::sent);
}

TEST_F(FeedbackReportTest, RemovingAnAttachmentClearsOnlyAttachmentNotices)
{
    struct Case {
        const char* name;
        QString message;
        bool withSubmit;
        std::optional<Problem> refusal;
        bool badName;
        std::optional<Problem> after;
    };
    const std::vector<Case> cases {
        { "unsupported", "hello", true, {}, true, std::nullopt },
        { "too long", QString(16'385, QLatin1Char('x')), true, {}, false, Problem::messageTooLong },
        { "outbox full", "hello", true, Problem::outboxFull, false, Problem::outboxFull },
        { "save failed", "hello", false, {}, false, Problem::saveFailed },
    };
    for (const Case& c : cases) {
        submitter = FakeSubmit {};
        submitter.refusal = c.refusal;
        auto report = makeReport(false, c.withSubmit);
        // In the unsupported case the first pick's invalid name makes the send fail; the second
        // pick is the one removed later, and its removal must still clear that notice while
        // message and service problems remain.
        addAll(*report, { preparer.pick({ .badName = c.badName }), preparer.pick({}) });
        // A separate add with an unreadable pick sets the media notice that the removal must
        // clear.
        addAll(*report, { preparer.pick({ .failure = FeedbackMedia::Failure::unreadable }) });
        ASSERT_EQ(report->mediaNotice(), FeedbackNotice::unreadableMedia()) << c.name;
        report->setMessage(c.message);
        EXPECT_FALSE(QCoro::waitFor(report->send())) << c.name;
        ASSERT_TRUE(report->notice()) << c.name;

        const QString removed = report->attachments().back().attachment.file.toLocalFile();
        report->removeAttachment(report->attachments().back().id);
        EXPECT_FALSE(QFileInfo::exists(removed)) << c.name;
        EXPECT_EQ(report->attachments().size(), 1u) << c.name;
        EXPECT_EQ(report->mediaNotice(), std::nullopt) << c.name;
        const std::optional<FeedbackNotice> expected
            = c.after ? std::optional(FeedbackNotice::problem(*c.after)) : std::nullopt;
        EXPECT_EQ(report->notice(), expected) << c.name;
    }
}

TEST_F(FeedbackReportTest, EqualWritesNotifyNobody)
{
    auto report = makeReport(true);
    QSignalSpy message(report.get(), &FeedbackReport::messageChanged);
    QSignalSpy include(report.get(), &FeedbackReport::includeDiagnosticsChanged);
    QSignalSpy shares(report.get(), &FeedbackReport::sharesDiagnosticsChanged);
    QSignalSpy changes(report.get(), &FeedbackReport::hasChangesChanged);
    QSignalSpy media(report.get(), &FeedbackReport::mediaNoticeChanged);
    QSignalSpy discard(report.get(), &FeedbackReport::isConfirmingDiscardChanged);

    // Each call repeats what the report already holds or changes nothing: empty message, include
    // false, no discard prompt, consent unknown or already given, an empty add, and an unknown id.
    // None may emit.
    report->setMessage("");
    report->setIncludeDiagnostics(false);
    report->setConfirmingDiscard(false);
    report->refreshConsent(std::nullopt);
    report->refreshConsent(true);
    addAll(*report, {});
    report->removeAttachment(QUuid::createUuid());
    EXPECT_EQ(
        message.count() + include.count() + shares.count() + changes.count() + media.count() + discard.count(), 0);

    report->setMessage(" ");
    // The repeated write emits nothing; the first one flips hasChanges from false to true once.
    report->setMessage(" ");
    EXPECT_EQ(message.count(), 1);
    EXPECT_EQ(changes.count(), 1);
    report->refreshConsent(false);
    EXPECT_EQ(shares.count(), 1);
    EXPECT_FALSE(report->sharesDiagnostics());
}

TEST_F(FeedbackReportTest, TheScratchFolderGoesWithTheLastHolderOfTheReport)
{
    auto report = makeReport();
    addAll(*report, preparer.picks(1));
    const QString kept = report->files().path;
    ASSERT_TRUE(QFileInfo::exists(kept));
    // Dropping the only reference deletes the scratch folder.
    report.reset();
    EXPECT_FALSE(QFileInfo::exists(kept));

    // Closing the window while files are prepared: the add keeps the report alive.
    report = makeReport();
    const QString inFlight = report->files().path;
    QCoro::Task<> adding = report->add(preparer.picks(2, { .gated = true }));
    report.reset();
    // The gate opens only after the reset, so the preparations finish for a report that nothing
    // else holds, and the folder must go when the add completes.
    preparer.open();
    QCoro::waitFor(adding);
    EXPECT_FALSE(QFileInfo::exists(inFlight));
}
