/*
 * Exercises the attachment strip widgets of the feedback form against a real FeedbackReport built
 * on fake submit and preparation doubles. Tests either build tiles directly from hand-made report
 * items, or hand picks to the report with add() and watch the strip follow it. Gated picks from
 * the fake preparer stay pending until preparer.open(), so a test can look at the strip
 * mid-preparation. A held submitter keeps the report in the sending stage until it is finished.
 * The discard test drives DiscardConfirmation by flipping the report's confirming-discard flag.
 */
#include "ActivitySpinner.h"
#include "FeedbackAttachmentStrip.h"
#include "FeedbackCopy.h"
#include "FeedbackReportDoubles.h"
#include "FeedbackScratchRoot.h"

#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

using namespace SkerrowUI;
using Kind = FeedbackMedia::Kind;
using Stage = FeedbackReport::Stage;

namespace {

class FeedbackAttachmentStripTest : public FeedbackScratchRoot {
protected:
    // Builds a report from the menu source with false as its second argument, wired to this
    // fixture's fake submitter and preparer so tests can hold or release them.
    std::shared_ptr<FeedbackReport> makeReport()
    {
        return FeedbackReport::create(FeedbackReport::Source::menu, false, submitter.submit(), preparer.preparer());
    }
    // Blocks on the report's add task until it completes.
    void addAll(FeedbackReport& report, std::vector<FeedbackPick> picks)
    {
        QCoro::waitFor(report.add(std::move(picks)));
    }

    // An item as the report holds it, over a small real PNG.
    FeedbackReport::Item item(Kind kind, QImage thumbnail = {}, std::optional<MediaDuration> duration = std::nullopt)
    {
        // Each call writes a new numbered 4 by 3 PNG into the temporary directory, so every item
        // has a readable file of its own. The pixel size the item carries is always 1920 by 1080,
        // whatever the file holds.
        const QString file = m_files.filePath(QStringLiteral("%1.png").arg(m_next++));
        QImage(4, 3, QImage::Format_RGB32).save(file);
        return { QUuid::createUuid(),
            SkerrowKit::SkerrowFeedback::Attachment(
                QStringLiteral("image"), QStringLiteral("image/png"), QUrl::fromLocalFile(file)),
            kind, std::move(thumbnail), QSizeF(1920, 1080), duration };
    }

    FakePreparer preparer;
    FakeSubmit submitter;
    QTemporaryDir m_files;
    int m_next = 0;
};

} // namespace

// At height 72 the cases expect these widths. A 3:1 image is held to 144 (two heights) and a 1:4
// image to 28.8 (0.4 heights), rather than 216 and 18. A 16:9 video is 72 × 16/9 = 128, while a
// 9:16 video gets 64 instead of 40.5. A square, or any size with zero height, gives the square
// width of 72.
TEST(FeedbackAttachmentStripRules, PictureWidthAtTheFormHeight)
{
    struct Case {
        QSizeF pixels;
        Kind kind;
        qreal width;
    };
    const Case cases[] = {
        { { 3000, 1000 }, Kind::image, 144 },
        { { 1000, 4000 }, Kind::image, 28.8 },
        { { 1080, 1920 }, Kind::video, 64 },
        { { 1920, 1080 }, Kind::video, 128 },
        { { 1000, 1000 }, Kind::image, 72 },
        { { 500, 0 }, Kind::image, 72 },
        { { 500, 0 }, Kind::video, 72 },
        { { 0, 0 }, Kind::video, 72 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(thumbnailPictureWidth(72, c.pixels, c.kind), c.width)
            << c.pixels.width() << "x" << c.pixels.height();
}

TEST_F(FeedbackAttachmentStripTest, TilesAreNamedByKindAndPosition)
{
    const FeedbackReport::Item items[] = {
        item(Kind::image),
        item(Kind::image),
        item(Kind::video, {}, MediaDuration { 75, 0 }),
    };
    const QString names[] = { QStringLiteral("Image 1"), QStringLiteral("Image 2"),
        QStringLiteral("Video 3, %1").arg(FeedbackCopy::spokenDuration({ 75, 0 })) };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The index passed first numbers the spoken name from one (index 0 is Image 1) and the
        // object names from zero.
        const AttachmentThumbnail tile(
            i, items[i], 72, true, [] {}, [] {});
        EXPECT_EQ(tile.pictureButton()->accessibleName(), names[i]);
        EXPECT_EQ(tile.pictureButton()->objectName(), QStringLiteral("skerrow.feedback.attachment.%1").arg(i));
        EXPECT_EQ(tile.removeButton()->objectName(), QStringLiteral("skerrow.feedback.attachment.%1.remove").arg(i));
        EXPECT_EQ(tile.removeButton()->toolTip(), QStringLiteral("Remove"));
    }
    // 75 seconds is spoken as minutes and seconds, so the third tile's name ends in 1 minute, 15
    // seconds.
    EXPECT_EQ(FeedbackCopy::spokenDuration({ 75, 0 }), QStringLiteral("1 minute, 15 seconds"));
}

TEST_F(FeedbackAttachmentStripTest, BadgeNeedsADurationAndDropsTheSymbolWhenNarrow)
{
    // A video with a duration gets a badge even without a thumbnail. Five seconds is written 0:05,
    // and at this width the symbol shows at full text scale.
    const AttachmentThumbnail withoutThumbnail(
        0, item(Kind::video, {}, MediaDuration { 5, 0 }), 72, true, [] {}, [] {});
    EXPECT_TRUE(withoutThumbnail.shownPicture().isNull());
    ASSERT_NE(withoutThumbnail.badge(), nullptr);
    EXPECT_EQ(withoutThumbnail.badge()->text(), QStringLiteral("0:05"));
    EXPECT_TRUE(withoutThumbnail.badge()->showsSymbol());
    EXPECT_EQ(withoutThumbnail.badge()->textScale(), 1);

    // A video without a duration gets no badge, and neither does an image.
    const AttachmentThumbnail withoutDuration(
        1, item(Kind::video), 72, true, [] {}, [] {});
    EXPECT_EQ(withoutDuration.badge(), nullptr);
    const AttachmentThumbnail image(
        2, item(Kind::image, QImage(400, 300, QImage::Format_RGB32)), 72, true, [] {}, [] {});
    EXPECT_EQ(image.badge(), nullptr);
    // 1920 x 1080 at height 72 is 128 wide: the 4:3 thumbnail is cut to 16:9.
    EXPECT_EQ(image.shownPicture().size(), QSize(400, 225));
}

TEST_F(FeedbackAttachmentStripTest, LongDurationDropsTheSymbolAndShrinksRightAligned)
{
    // 100 hours, 59 minutes and 59 seconds is 363599 seconds. At 64 wide, the width of a portrait
    // video tile at height 72, the symbol goes and the text scale falls below 1 but stays at or
    // above 0.2.
    VideoBadge badge(MediaDuration { 100 * 3600 + 59 * 60 + 59, 0 });
    badge.resize(64, badge.sizeHint().height());
    EXPECT_FALSE(badge.showsSymbol());
    EXPECT_LT(badge.textScale(), 1);
    EXPECT_GE(badge.textScale(), 0.2);
}

TEST_F(FeedbackAttachmentStripTest, OneSpinnerForAllPendingPicks)
{
    auto report = makeReport();
    // Two finished picks give two tiles and no spinner.
    addAll(*report, preparer.picks(2));
    AttachmentStrip strip(report, 72, [](const FeedbackReport::Item&) {});
    EXPECT_EQ(strip.thumbnails().size(), 2);
    EXPECT_EQ(strip.spinner(), nullptr);

    // Gated picks stay pending until preparer.open(), and the task is kept so the test can wait on
    // it after opening the gate. Three pending picks show a single spinner and add no tiles.
    QCoro::Task<> adding = report->add(preparer.picks(3, { .gated = true }));
    ASSERT_EQ(report->pendingAttachments(), 3);
    ASSERT_NE(strip.spinner(), nullptr);
    EXPECT_EQ(strip.thumbnails().size(), 2);
    // After the tiles: the row's last entry holds it.
    EXPECT_TRUE(strip.spinner()->parentWidget()->isAncestorOf(strip.spinner()));
    // The spinner's parent widget is the last item in the strip's layout, so it sits after every
    // tile.
    EXPECT_EQ(strip.widget()->layout()->itemAt(strip.widget()->layout()->count() - 1)->widget(),
        strip.spinner()->parentWidget());
    // Releasing the gate finishes the three picks: the spinner is removed and the strip holds all
    // five tiles.
    preparer.open();
    QCoro::waitFor(adding);
    EXPECT_EQ(strip.spinner(), nullptr);
    EXPECT_EQ(strip.thumbnails().size(), 5);
}

TEST_F(FeedbackAttachmentStripTest, WhileSendingRemoveIsDisabledButOpenStillWorks)
{
    auto report = makeReport();
    addAll(*report, preparer.picks(2));
    std::vector<QUuid> opened;
    AttachmentStrip strip(report, 72, [&](const FeedbackReport::Item& item) { opened.push_back(item.id); });

    // While editing, the remove button takes the item out of the report at once.
    strip.thumbnails().at(1)->removeButton()->click();
    ASSERT_EQ(report->attachments().size(), 1u);
    // Runs the deferred deletions posted so far, so objects scheduled with deleteLater by the
    // removal are gone before the strip is read again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    report->setMessage(QStringLiteral("It froze"));
    // A held submission keeps the report in the sending stage until held->finish() below.
    submitter.held.emplace();
    QCoro::Task<bool> sending = report->send();
    ASSERT_EQ(report->stage(), Stage::sending);
    AttachmentThumbnail* tile = strip.thumbnails().at(0);
    EXPECT_FALSE(tile->removeButton()->isEnabled());
    // The disabled remove button leaves the count at one, while the picture button still calls the
    // open callback with the item's id.
    tile->removeButton()->click();
    EXPECT_EQ(report->attachments().size(), 1u);
    tile->pictureButton()->click();
    EXPECT_EQ(opened, std::vector<QUuid> { report->attachments().at(0).id });
    // Giving the held submission a result and finishing it lets send() complete with true.
    submitter.held->addResult(QStringLiteral("id"));
    submitter.held->finish();
    EXPECT_TRUE(QCoro::waitFor(sending));
}

TEST_F(FeedbackAttachmentStripTest, KeepEditingChangesNothingAndDiscardFiresOnce)
{
    auto report = makeReport();
    addAll(*report, preparer.picks(1));
    report->setMessage(QStringLiteral("draft"));
    report->setIncludeDiagnostics(true);
    QWidget window;
    window.show();
    int discarded = 0;
    // The confirmation holds no dialog until the report asks for a discard confirmation.
    DiscardConfirmation confirmation(report, &window, [&] { ++discarded; });
    EXPECT_EQ(confirmation.dialog(), nullptr);

    // Setting the flag opens a window-modal message box on the shown window.
    report->setConfirmingDiscard(true);
    ASSERT_NE(confirmation.dialog(), nullptr);
    EXPECT_EQ(confirmation.dialog()->windowModality(), Qt::WindowModal);
    // Keep editing clears the flag and closes the dialog. It leaves the message, the attachment
    // and the diagnostics setting as they were, and does not call the discard callback.
    confirmation.dialog()->findChild<QPushButton*>(QStringLiteral("skerrow.feedback.keepEditing"))->click();
    EXPECT_FALSE(report->isConfirmingDiscard());
    EXPECT_EQ(confirmation.dialog(), nullptr);
    EXPECT_EQ(report->message(), QStringLiteral("draft"));
    EXPECT_EQ(report->attachments().size(), 1u);
    EXPECT_TRUE(report->includeDiagnostics());
    EXPECT_EQ(discarded, 0);

    report->setConfirmingDiscard(true);
    ASSERT_NE(confirmation.dialog(), nullptr);
    // Discard calls the callback once and clears the flag.
    confirmation.dialog()->findChild<QPushButton*>(QStringLiteral("skerrow.feedback.discard"))->click();
    EXPECT_EQ(discarded, 1);
    EXPECT_FALSE(report->isConfirmingDiscard());
    // Processing queued events afterwards checks that nothing posted while the dialog closes calls
    // the callback a second time.
    QCoreApplication::processEvents();
    EXPECT_EQ(discarded, 1);
}
