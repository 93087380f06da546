/*
 * Tests the smaller widgets the feedback form is built from: the notice line, the diagnostics
 * disclosure and toggle, the media usage and status lines, and the edge drawn around the form.
 * Widgets that follow a report get one made with fake submit and preparation. StatusColumn places
 * a MediaStatus in a visible column so a test can read which of its lines are shown, in layout
 * order. The limit cases show the status speaking of the attachment limit or a full budget only
 * once no pick is pending.
 */
#include "FeedbackCopy.h"
#include "FeedbackFormComponents.h"
#include "FeedbackReportDoubles.h"
#include "FeedbackScratchRoot.h"
#include "TextStyle.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace SkerrowUI;
using Stage = FeedbackReport::Stage;

namespace {

class FeedbackFormComponentsTest : public FeedbackScratchRoot {
protected:
    // `shares` is the report's second creation argument; most tests leave it false.
    std::shared_ptr<FeedbackReport> makeReport(bool shares = false)
    {
        return FeedbackReport::create(FeedbackReport::Source::menu, shares, submitter.submit(), preparer.preparer());
    }
    void addAll(FeedbackReport& report, std::vector<FeedbackPick> picks)
    {
        QCoro::waitFor(report.add(std::move(picks)));
    }

    FakePreparer preparer;
    FakeSubmit submitter;
};

// A media status in a column of its own, with the column's widgets in order.
struct StatusColumn {
    // Members are initialised in declaration order, so host exists before the layout is put on it
    // and before the status is given that layout and host.
    explicit StatusColumn(std::shared_ptr<FeedbackReport> report, bool showsUsage)
        : layout(new QVBoxLayout(&host))
        , status(std::move(report), showsUsage, layout, &host)
    {
        host.show();
    }
    // The identifiers of the lines shown, top to bottom.
    QStringList shown() const
    {
        QStringList names;
        // Only widget items are listed, each judged by isVisibleTo(&host); spacers and nested
        // layouts are skipped.
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget* line = layout->itemAt(i)->widget(); line && line->isVisibleTo(&host))
                names.append(line->objectName());
        return names;
    }

    QWidget host;
    QVBoxLayout* layout;
    MediaStatus status;
};

} // namespace

TEST_F(FeedbackFormComponentsTest, IdentifiersAndTexts)
{
    const FeedbackNoticeLine notice(FeedbackNotice::unreadableMedia(), QStringLiteral("skerrow.feedback.problem"));
    EXPECT_EQ(notice.objectName(), QStringLiteral("skerrow.feedback.problem"));
    EXPECT_EQ(notice.accessibleName(), FeedbackCopy::notice(FeedbackNotice::unreadableMedia()));

    for (bool shares : { true, false }) {
        const FeedbackDisclosure disclosure(shares);
        EXPECT_EQ(disclosure.objectName(), QStringLiteral("skerrow.feedback.disclosure"));
        // With shares true the disclosure text starts with the fixed sentence; with false it does
        // not.
        EXPECT_EQ(
            disclosure.text().startsWith(QLatin1String("Sent with the app version, device model, recent")), shares);
    }

    const IncludeDiagnosticsToggle toggle(makeReport());
    EXPECT_EQ(toggle.objectName(), QStringLiteral("skerrow.feedback.includeDiagnostics"));
    EXPECT_EQ(toggle.checkBox()->text(), QStringLiteral("Include diagnostics"));

    // Three files and 1536 bytes are rendered through the same copy function the expectation uses.
    const MediaUsage usage(3, 1536);
    EXPECT_EQ(usage.objectName(), QStringLiteral("skerrow.feedback.mediaTotal"));
    EXPECT_EQ(usage.text(), FeedbackCopy::usage(3, 1536));

    StatusColumn column(makeReport(), true);
    EXPECT_EQ(column.status.limitLine()->objectName(), QStringLiteral("skerrow.feedback.mediaLimit"));
    EXPECT_EQ(column.status.problemLine()->objectName(), QStringLiteral("skerrow.feedback.mediaProblem"));
}

// A long explanation wraps within the footer width and is never cut off at the bottom.
TEST_F(FeedbackFormComponentsTest, FooterTextsWrapWithinTheFooterWidth)
{
    // The footer measure is 385, and the disclosure is kept within it even in a 900-wide host.
    EXPECT_DOUBLE_EQ(sectionFooterMeasure(), 385.0);
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* disclosure = new FeedbackDisclosure(true);
    column->addWidget(disclosure);
    host.resize(900, 400);
    host.show();
    QCoreApplication::processEvents();
    EXPECT_LE(disclosure->width(), 385);
    // The height it gets is at least what its text needs at its width, so no line is clipped. At
    // 385 wide the text takes more than two lines.
    EXPECT_GE(disclosure->height(), disclosure->heightForWidth(disclosure->width()));
    EXPECT_GT(disclosure->heightForWidth(385), 2 * disclosure->fontMetrics().height());
}

TEST_F(FeedbackFormComponentsTest, ToggleIsBoundToTheReportAndUsableOnlyWhileEditing)
{
    auto report = makeReport();
    IncludeDiagnosticsToggle toggle(report);
    toggle.show();
    // A real mouse click at the box's centre sets the report's flag. Setting the report back
    // unchecks the box, so the binding runs both ways.
    QTest::mouseClick(toggle.checkBox(), Qt::LeftButton, {}, toggle.checkBox()->rect().center());
    EXPECT_TRUE(report->includeDiagnostics());
    report->setIncludeDiagnostics(false);
    EXPECT_FALSE(toggle.checkBox()->isChecked());

    report->setMessage(QStringLiteral("It froze"));
    submitter.held.emplace();
    QCoro::Task<bool> sending = report->send();
    ASSERT_EQ(report->stage(), Stage::sending);
    // The toggle is disabled in the sending stage and stays disabled once sent; a toggle on a
    // fresh report, still editing, is enabled.
    EXPECT_FALSE(toggle.isEnabled());
    submitter.held->addResult(QStringLiteral("id"));
    submitter.held->finish();
    EXPECT_TRUE(QCoro::waitFor(sending));
    ASSERT_EQ(report->stage(), Stage::sent);
    EXPECT_FALSE(toggle.isEnabled());

    const IncludeDiagnosticsToggle editing(makeReport());
    EXPECT_TRUE(editing.isEnabled());
}

TEST_F(FeedbackFormComponentsTest, LimitLineWaitsForPendingPicksAndFollowsTheBudget)
{
    using Script = FakePreparer::Script;
    struct Case {
        const char* name;
        std::vector<std::int64_t> sizes;
        QStringList shown;
        QString limit;
    };
    // Splitting as budget/2 and budget - budget/2 sums to exactly the budget even when it is odd;
    // one byte less leaves only the usage line. Ten 100-byte picks hit the count limit far below
    // the byte budget.
    const std::int64_t budget = FeedbackBudget::maxBytes;
    const QString limitLine = QStringLiteral("skerrow.feedback.mediaLimit");
    const QString usageLine = QStringLiteral("skerrow.feedback.mediaTotal");
    const Case cases[] = {
        { "ten attachments", std::vector<std::int64_t>(10, 100), { usageLine, limitLine },
            FeedbackCopy::notice(FeedbackNotice::attachmentLimit()) },
        { "exactly the budget", { budget / 2, budget - budget / 2 }, { usageLine, limitLine },
            FeedbackCopy::notice(FeedbackNotice::budgetFull()) },
        { "a byte below the budget", { budget / 2, budget - budget / 2 - 1 }, { usageLine }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto report = makeReport();
        StatusColumn column(report, true);
        std::vector<FeedbackPick> picks;
        for (const std::int64_t size : c.sizes)
            picks.push_back(preparer.pick(Script { .size = size }));
        addAll(*report, picks);
        // Lines are compared by object name in layout order; the limit text is only checked where
        // a limit is expected.
        EXPECT_EQ(column.shown(), c.shown);
        if (!c.limit.isEmpty()) {
            EXPECT_EQ(column.status.limitLine()->text(), c.limit);
        }
    }

    // Nine in and one being prepared: the count may still drop, so nothing is said yet.
    auto report = makeReport();
    // This column hides usage, so only the limit line can appear.
    StatusColumn column(report, false);
    addAll(*report, preparer.picks(9));
    QCoro::Task<> adding = report->add(preparer.picks(1, { .gated = true }));
    // The report already refuses more adds while the tenth pick is pending, yet the status shows
    // nothing until that pick is settled.
    ASSERT_EQ(report->addUnavailableReason(), FeedbackNotice::attachmentLimit());
    EXPECT_TRUE(column.shown().isEmpty());
    preparer.open();
    QCoro::waitFor(adding);
    EXPECT_EQ(column.shown(), QStringList { limitLine });
}

TEST_F(FeedbackFormComponentsTest, LimitLineComesBeforeTheMediaProblemAndUsageNeedsAttachments)
{
    auto report = makeReport();
    StatusColumn column(report, true);
    EXPECT_TRUE(column.shown().isEmpty());

    addAll(*report, preparer.picks(10));
    // An eleventh pick that fails as unreadable sets a media notice, and its problem line comes
    // after the limit line.
    addAll(*report, { preparer.pick({ .failure = FeedbackMedia::Failure::unreadable }) });
    ASSERT_TRUE(report->mediaNotice());
    EXPECT_EQ(column.shown(),
        QStringList({ QStringLiteral("skerrow.feedback.mediaTotal"), QStringLiteral("skerrow.feedback.mediaLimit"),
            QStringLiteral("skerrow.feedback.mediaProblem") }));
    EXPECT_EQ(column.status.problemLine()->accessibleName(), FeedbackCopy::notice(*report->mediaNotice()));
    // The count stays 10 and the bytes 120, ten default picks at 12 bytes each as this expectation
    // has it; the failed pick adds neither.
    EXPECT_EQ(column.status.usageLine()->text(), FeedbackCopy::usage(10, 10 * 12));
}

TEST_F(FeedbackFormComponentsTest, EdgeFollowsTheBorderSettingAndLetsClicksThrough)
{
    QWidget target;
    target.resize(120, 80);
    // Both edges cover target with the value 8; the second is made with the extra argument false.
    FeedbackEdge followsSystem(&target, 8);
    FeedbackEdge neverShows(&target, 8, false);
    // Before any border setting, the stroke is the separator colour and no border shows.
    const QColor separator = followsSystem.strokeColor();
    EXPECT_FALSE(followsSystem.bordersShown());

    // When the system shows borders, the first edge switches to its palette's secondary text
    // colour, and the one built with false keeps the separator colour.
    followsSystem.setSystemShowsBorders(true);
    neverShows.setSystemShowsBorders(true);
    EXPECT_TRUE(followsSystem.bordersShown());
    EXPECT_EQ(followsSystem.strokeColor(), InterfaceComponents::secondaryTextColor(followsSystem.palette()));
    EXPECT_NE(followsSystem.strokeColor(), separator);
    EXPECT_EQ(neverShows.strokeColor(), separator);

    // The edge lets mouse events through to what lies below. Once the target is shown, the edge
    // resizes with it to cover the whole of the target's rect.
    EXPECT_TRUE(followsSystem.testAttribute(Qt::WA_TransparentForMouseEvents));
    target.show();
    target.resize(200, 150);
    EXPECT_EQ(followsSystem.geometry(), QRect(0, 0, 200, 150));
}
