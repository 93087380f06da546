/*
 * Drives a whole FeedbackForm on a fresh report through the editing, sending and sent stages.
 * makeForm replaces the fixture's report and form on each call, so a test can check several forms
 * in turn, and every outcome the form reports is appended to outcomes. The fake submitter holds
 * sending open between startSending and finishSending, so a test can press keys, drop data or
 * check buttons mid-send. Drops, pastes and file dialog choices are fed in as synthetic events and
 * signals. With realPreparation set, their bytes go through the real media preparation.
 */
#include "FeedbackAttachmentStrip.h"
#include "FeedbackCopy.h"
#include "FeedbackForm.h"
#include "FeedbackFormComponents.h"
#include "FeedbackMediaViewer.h"
#include "FeedbackPreparation.h"
#include "FeedbackReportDoubles.h"
#include "FeedbackScratchRoot.h"
#include "FeedbackTextEditor.h"
#include "SkerrowConsentNotifier.h"
#include "SkerrowUITestCeiling.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace SkerrowUI;
using Outcome = FeedbackForm::Outcome;
using Stage = FeedbackReport::Stage;

namespace {

// A small real picture in `format`, as an application would put it on a drag.
QByteArray pictureBytes(const char* format = "PNG")
{
    // Encodes a fixed 8 by 6 picture into memory in the named format, PNG unless given.
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

class FeedbackFormTest : public FeedbackScratchRoot {
protected:
    void TearDown() override
    {
        // Destroys the form before the scratch root's own teardown, so nothing of the form
        // outlives it.
        form.reset();
        FeedbackScratchRoot::TearDown();
    }

    // A form on a fresh report; the consent it saw saved is false and the service's live consent
    // is `live` (none: no service runs).
    FeedbackForm& makeForm(std::optional<bool> live = std::nullopt, bool withSubmit = true)
    {
        // Without withSubmit the report gets an empty Submit. The preparer is the real
        // FeedbackMedia::prepare when realPreparation is set, otherwise the fake.
        report = FeedbackReport::create(FeedbackReport::Source::menu, false,
            withSubmit ? submitter.submit() : FeedbackReport::Submit {},
            realPreparation ? FeedbackMedia::Preparer(FeedbackMedia::prepare) : preparer.preparer());
        form = std::make_unique<FeedbackForm>(
            report, [this](Outcome outcome) { outcomes.push_back(outcome); },
            FeedbackForm::Consent { false, [live] { return live; } });
        form->resize(FeedbackFormMetrics::formMinimumSize);
        form->show();
        return *form;
    }
    // Keys go to the note's text view, as typing in the note would.
    void type(const QString& text) { QTest::keyClicks(form->editor()->textView(), text); }
    void key(Qt::Key pressed) { QTest::keyClick(form->editor()->textView(), pressed); }
    // Sends with the service holding on, so the report stays in the sending stage.
    void startSending()
    {
        // The held submission keeps the report in the sending stage; the wait gives up after the
        // hang ceiling instead of hanging.
        submitter.held.emplace();
        form->sendButton()->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return report->stage() == Stage::sending; }, SkerrowUITesting::hangCeilingMilliseconds));
    }
    void finishSending()
    {
        // Gives the held submission a result id and finishes it, then waits for the report to
        // reach sent.
        submitter.held->addResult(QStringLiteral("id"));
        submitter.held->finish();
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return report->stage() == Stage::sent; }, SkerrowUITesting::hangCeilingMilliseconds));
    }
    // Drops `bytes` of `type` on `target` (the form when null).
    void dropData(const QByteArray& bytes, QWidget* target = nullptr, const QString& type = QStringLiteral("image/png"))
    {
        // The MIME data outlives both events, which sendEvent delivers synchronously.
        QMimeData data;
        data.setData(type, bytes);
        target = target ? target : form.get();
        // Qt delivers a drop only to the widget that took the drag's entry.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    // Drops over the note arrive at the text view's viewport, so tests aim there rather than at
    // the text view itself.
    QWidget* note() const { return form->editor()->textView()->viewport(); }
    QMessageBox* discardDialog() const { return form->discardConfirmation()->dialog(); }

    FakePreparer preparer;
    // Dropped and pasted data is prepared for real: the fake knows only its own picks.
    bool realPreparation = false;
    FakeSubmit submitter;
    std::shared_ptr<FeedbackReport> report;
    std::unique_ptr<FeedbackForm> form;
    std::vector<Outcome> outcomes;
};

} // namespace

TEST_F(FeedbackFormTest, LaysOutItsRowsWithTheirIdentifiers)
{
    makeForm();
    EXPECT_EQ(form->objectName(), QStringLiteral("skerrow.feedback.form"));
    EXPECT_EQ(form->minimumSize(), QSize(440, 440));
    EXPECT_EQ(form->addButton()->objectName(), QStringLiteral("skerrow.feedback.addMedia"));
    EXPECT_EQ(form->addButton()->text(), QStringLiteral("Add Images or Videos…"));
    EXPECT_EQ(form->cancelButton()->objectName(), QStringLiteral("skerrow.feedback.cancel"));
    EXPECT_EQ(form->sendButton()->objectName(), QStringLiteral("skerrow.feedback.send"));
    EXPECT_EQ(form->problemLine()->objectName(), QStringLiteral("skerrow.feedback.problem"));
    EXPECT_EQ(form->diagnosticsRow()->objectName(), QStringLiteral("skerrow.feedback.includeDiagnostics"));
    // Nothing to show yet: no strip, usage, media status or problem; Send waits for a note.
    EXPECT_FALSE(form->strip()->isVisible());
    EXPECT_FALSE(form->usageLine()->isVisible());
    EXPECT_FALSE(form->mediaStatus()->isVisible());
    EXPECT_FALSE(form->problemLine()->isVisible());
    EXPECT_FALSE(form->sendButton()->isEnabled());
    EXPECT_TRUE(form->cancelButton()->isEnabled());
}

TEST_F(FeedbackFormTest, CancelFinishesAtOnceUntilSomethingWasTyped)
{
    makeForm();
    // With nothing typed, Cancel ends the form at once without a discard dialog.
    form->cancelButton()->click();
    EXPECT_EQ(outcomes, std::vector<Outcome> { Outcome::cancelled });
    EXPECT_EQ(discardDialog(), nullptr);

    makeForm();
    outcomes.clear();
    // One typed character reaches the report's message, so Cancel now asks first and reports
    // nothing yet.
    type(QStringLiteral("x"));
    EXPECT_EQ(report->message(), QStringLiteral("x"));
    form->cancelButton()->click();
    EXPECT_TRUE(outcomes.empty());
    ASSERT_NE(discardDialog(), nullptr);
    // Keep editing closes the question with the text kept; a second Cancel followed by Discard
    // then reports cancelled once.
    discardDialog()->findChild<QPushButton*>(QStringLiteral("skerrow.feedback.keepEditing"))->click();
    EXPECT_TRUE(outcomes.empty());
    EXPECT_FALSE(report->isConfirmingDiscard());
    EXPECT_EQ(form->editor()->text(), QStringLiteral("x"));

    form->cancelButton()->click();
    ASSERT_NE(discardDialog(), nullptr);
    discardDialog()->findChild<QPushButton*>(QStringLiteral("skerrow.feedback.discard"))->click();
    EXPECT_EQ(outcomes, std::vector<Outcome> { Outcome::cancelled });
}

TEST_F(FeedbackFormTest, EscapeCancelsInEveryStageAndReturnSendsOnlyWhenSendIsEnabled)
{
    makeForm();
    // Return on the Cancel button sends nothing while the note is empty, and Escape in the
    // untouched note cancels directly.
    QTest::keyClick(form->cancelButton(), Qt::Key_Return);
    EXPECT_TRUE(submitter.calls.empty()) << "an empty note can't be sent";
    key(Qt::Key_Escape);
    EXPECT_EQ(outcomes, std::vector<Outcome> { Outcome::cancelled }) << "editing, untouched";

    outcomes.clear();
    makeForm();
    type(QStringLiteral("It froze"));
    // Return in the note is a new line; from elsewhere in the form it sends.
    key(Qt::Key_Return);
    EXPECT_EQ(report->message(), QStringLiteral("It froze\n"));
    EXPECT_TRUE(submitter.calls.empty());
    // Return away from the note presses Send, and the message submitted is the note without its
    // trailing new line.
    QTest::keyClick(form->cancelButton(), Qt::Key_Return);
    ASSERT_EQ(submitter.calls.size(), 1u);
    EXPECT_EQ(submitter.calls[0].first.message, QStringLiteral("It froze"));
    // The sent outcome arrives asynchronously, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !outcomes.empty(); }, SkerrowUITesting::hangCeilingMilliseconds));
    EXPECT_EQ(outcomes, std::vector<Outcome> { Outcome::sent });

    outcomes.clear();
    submitter.calls.clear();
    makeForm();
    type(QStringLiteral("It froze"));
    startSending();
    // While sending, the note is read-only, Send and Add are disabled, and Cancel stays enabled.
    EXPECT_TRUE(form->editor()->textView()->isReadOnly());
    EXPECT_FALSE(form->sendButton()->isEnabled());
    EXPECT_FALSE(form->addButton()->isEnabled());
    EXPECT_TRUE(form->cancelButton()->isEnabled());
    QTest::keyClick(form->cancelButton(), Qt::Key_Return);
    EXPECT_EQ(submitter.calls.size(), 1u) << "sending: Return does nothing";
    // Escape while sending, and again once sent, raises the discard question instead of
    // cancelling. The flag is cleared by hand in between so the send can finish.
    QTest::keyClick(form->cancelButton(), Qt::Key_Escape);
    EXPECT_TRUE(report->isConfirmingDiscard()) << "sending: Escape asks";
    report->setConfirmingDiscard(false);
    finishSending();
    EXPECT_EQ(outcomes, std::vector<Outcome> { Outcome::sent });
    QTest::keyClick(form->cancelButton(), Qt::Key_Escape);
    EXPECT_TRUE(report->isConfirmingDiscard()) << "sent: Escape asks";
}

TEST_F(FeedbackFormTest, ANoteOverTheLimitIsShownWhileTypingAndOtherProblemsOnSend)
{
    makeForm();
    // A note of exactly maxMessageBytes characters can be sent with no problem shown. One more
    // character shows the too-long problem at once and disables Send.
    form->editor()->setText(QString(SkerrowKit::SkerrowFeedback::maxMessageBytes, QLatin1Char('a')));
    EXPECT_TRUE(form->sendButton()->isEnabled());
    EXPECT_FALSE(form->problemLine()->isVisible());
    type(QStringLiteral("a"));
    EXPECT_TRUE(form->problemLine()->isVisible());
    EXPECT_EQ(form->problemLine()->textLabel()->text(),
        FeedbackCopy::notice(FeedbackNotice::problem(FeedbackNotice::Problem::messageTooLong)));
    EXPECT_FALSE(form->sendButton()->isEnabled());

    // An attachment the service would refuse leaves Send enabled; pressing it says why.
    makeForm();
    type(QStringLiteral("See the picture"));
    // A pick scripted with a bad name gives the draft a problem that stays hidden and leaves Send
    // enabled. Pressing Send turns it into the report's notice, shown in the problem line, and the
    // submitter is never called.
    PreparationScript badlyNamed;
    badlyNamed.badName = true;
    QCoro::waitFor(report->add({ preparer.pick(badlyNamed) }));
    ASSERT_TRUE(report->draftProblem().has_value());
    EXPECT_TRUE(form->sendButton()->isEnabled());
    EXPECT_FALSE(form->problemLine()->isVisible());
    form->sendButton()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return report->notice().has_value(); }, SkerrowUITesting::hangCeilingMilliseconds));
    EXPECT_TRUE(form->problemLine()->isVisible());
    EXPECT_EQ(form->problemLine()->textLabel()->text(), FeedbackCopy::notice(*report->notice()));
    EXPECT_TRUE(submitter.calls.empty());
}

TEST_F(FeedbackFormTest, TheAddButtonSaysWhyNoMoreFilesFit)
{
    const QString limit = FeedbackCopy::notice(FeedbackNotice::attachmentLimit());
    makeForm();
    EXPECT_TRUE(form->addButton()->isEnabled());
    EXPECT_TRUE(form->addButton()->accessibleDescription().isEmpty());

    // Nine attachments still leave Add enabled and show the usage line with the report's byte
    // total.
    QCoro::waitFor(report->add(preparer.picks(9)));
    EXPECT_TRUE(form->addButton()->isEnabled());
    EXPECT_TRUE(form->usageLine()->isVisible());
    EXPECT_EQ(form->usageLine()->text(), FeedbackCopy::usage(9, report->attachmentBytes()));

    // The tenth is still being prepared: the button is already closed, the status still waits.
    PreparationScript held;
    held.gated = true;
    // A gated tenth pick closes Add at once and describes why with the limit notice, while the
    // media status stays hidden until the pick is done.
    QCoro::Task<> adding = report->add({ preparer.pick(held) });
    EXPECT_FALSE(form->addButton()->isEnabled());
    EXPECT_EQ(form->addButton()->accessibleDescription(), limit);
    EXPECT_TRUE(form->strip()->isVisible());
    EXPECT_FALSE(form->mediaStatus()->isVisible());
    preparer.open();
    QCoro::waitFor(adding);
    EXPECT_FALSE(form->addButton()->isEnabled());
    EXPECT_EQ(form->addButton()->accessibleDescription(), limit);
    EXPECT_TRUE(form->mediaStatus()->isVisible());
}

TEST_F(FeedbackFormTest, DropsReachTheReportInEveryStage)
{
    // Real preparation is needed because the dropped bytes are not one of the fake's picks.
    realPreparation = true;
    makeForm();
    type(QStringLiteral("It froze"));
    startSending();
    // The drop is taken while sending and its file written; the report drops it, file and all.
    // The read-only note passes it on to the form.
    const QString incoming = FeedbackFiles::incoming().path;
    // The incoming folder does not exist before the drop. Finding it afterwards, and empty, shows
    // the dropped file was written and then removed along with the refused attachment.
    ASSERT_FALSE(QDir(incoming).exists());
    dropData(pictureBytes(), note());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(incoming).exists() && QDir(incoming).isEmpty(); },
        SkerrowUITesting::hangCeilingMilliseconds));
    EXPECT_TRUE(report->attachments().empty());
    finishSending();

    makeForm();
    // While editing, a PNG dropped on the form becomes an attachment.
    dropData(pictureBytes());
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return report->attachments().size() == 1; }, SkerrowUITesting::hangCeilingMilliseconds))
        << "editing";
    // Data the note doesn't read on a drop (a JPEG) is the form's too.
    dropData(pictureBytes("JPEG"), note(), QStringLiteral("image/jpeg"));
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return report->attachments().size() == 2; }, SkerrowUITesting::hangCeilingMilliseconds))
        << "over the note";
    // After the drops, the highlight is off and the note's text is untouched.
    EXPECT_FALSE(form->isDropTargeted());
    EXPECT_TRUE(form->editor()->text().isEmpty());
}

TEST_F(FeedbackFormTest, DraggingMediaOverTheFormFramesIt)
{
    realPreparation = true;
    makeForm();
    QMimeData image;
    image.setData(QStringLiteral("image/png"), pictureBytes());
    QMimeData words;
    words.setText(QStringLiteral("words"));
    QWidget* frame = form->findChild<QWidget*>(QStringLiteral("skerrow.feedback.dropHighlight"));
    ASSERT_NE(frame, nullptr);

    // A drag carrying only text is refused and shows no frame.
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(frame->isVisible());

    // A picture drag is accepted, marks the form as drop-targeted and shows the highlight over the
    // form's whole rect; leaving hides it again.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(form->isDropTargeted());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->geometry(), form->rect());
    QDragLeaveEvent leave;
    QApplication::sendEvent(form.get(), &leave);
    EXPECT_FALSE(frame->isVisible());

    // Re-entering and then dropping clears both the targeted state and the frame.
    QApplication::sendEvent(form.get(), &enter);
    dropData(pictureBytes());
    EXPECT_FALSE(form->isDropTargeted());
    EXPECT_FALSE(frame->isVisible());

    // Over a read-only note the form still takes the drag and shows its frame.
    form->editor()->setEditable(false);
    // The same enter and leave, sent to the viewport of the non-editable note, are taken by the
    // form, which shows and hides its frame.
    QDragEnterEvent overNote(QPoint(5, 5), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(note(), &overNote);
    EXPECT_TRUE(overNote.isAccepted());
    EXPECT_TRUE(frame->isVisible());
    QApplication::sendEvent(note(), &leave);
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(FeedbackFormTest, TheFileDialogIsASheetOnTheActiveWindowElseApplicationModal)
{
    makeForm();
    // With the form hidden and no active window, the dialog has no parent and is application
    // modal. It offers existing files, an Add button and filters naming PNG and MOV files.
    form->hide();
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    form->chooseFiles();
    // The QPointer turns null once the dialog is deleted, which the wait after reject relies on.
    QPointer<QFileDialog> dialog = form->fileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Add"));
    EXPECT_TRUE(dialog->nameFilters().join(' ').contains(QLatin1String("*.png")));
    EXPECT_TRUE(dialog->nameFilters().join(' ').contains(QLatin1String("*.mov")));
    // Rejecting adds nothing and leaves nothing pending.
    dialog->reject();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, SkerrowUITesting::hangCeilingMilliseconds));
    EXPECT_TRUE(report->attachments().empty());
    EXPECT_EQ(report->pendingAttachments(), 0);

    form->show();
    // Once the form is the active window, the dialog becomes a window-modal child of it.
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->chooseFiles();
    dialog = form->fileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), form.get());
    const std::vector<FeedbackPick> picks = preparer.picks(2);
    // The paths of two fake picks are handed over through the dialog's filesSelected signal, and
    // both become attachments.
    Q_EMIT dialog->filesSelected({ picks[0].path, picks[1].path });
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return report->attachments().size() == 2; }, SkerrowUITesting::hangCeilingMilliseconds));
    dialog->reject();
}

TEST_F(FeedbackFormTest, TheViewerOfARemovedItemOpensAtTheFirstPlace)
{
    makeForm();
    QCoro::waitFor(report->add(preparer.picks(3)));
    const FeedbackReport::Item third = report->attachments()[2];
    // Opening the third item starts the viewer at index 2 on a window-modal sheet with a minimum
    // of 480 by 360 and a size of 720 by 540; Done closes the sheet.
    form->openItem(third);
    ASSERT_NE(form->viewer(), nullptr);
    EXPECT_EQ(form->viewer()->index(), 2);
    EXPECT_EQ(form->viewerSheet()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(form->viewerSheet()->minimumSize(), QSize(480, 360));
    EXPECT_EQ(form->viewerSheet()->size(), QSize(720, 540));
    form->viewer()->doneButton()->click();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form->viewerSheet() == nullptr; }, SkerrowUITesting::hangCeilingMilliseconds));

    // An item no longer in the report opens the viewer at index 0.
    report->removeAttachment(third.id);
    form->openItem(third);
    ASSERT_NE(form->viewer(), nullptr);
    EXPECT_EQ(form->viewer()->index(), 0);
}

TEST_F(FeedbackFormTest, AConsentChangeSwapsTheDiagnosticsRowWhileEditing)
{
    auto& notifier = SkerrowKit::SkerrowApp::ConsentNotifier::instance();
    // Consent is saved as false and the live consent is true. A stored false changes nothing; a
    // stored true makes the report share diagnostics and replaces the toggle with the disclosure.
    makeForm(true);
    ASSERT_NE(qobject_cast<IncludeDiagnosticsToggle*>(form->diagnosticsRow()), nullptr);
    Q_EMIT notifier.consentStored(false);
    EXPECT_NE(qobject_cast<IncludeDiagnosticsToggle*>(form->diagnosticsRow()), nullptr) << "no change, nothing asked";
    Q_EMIT notifier.consentStored(true);
    EXPECT_TRUE(report->sharesDiagnostics());
    EXPECT_NE(qobject_cast<FeedbackDisclosure*>(form->diagnosticsRow()), nullptr);

    // Without a running service the change is heard but nothing is taken.
    makeForm(std::nullopt);
    Q_EMIT notifier.consentStored(true);
    EXPECT_FALSE(report->sharesDiagnostics());
    EXPECT_NE(qobject_cast<IncludeDiagnosticsToggle*>(form->diagnosticsRow()), nullptr);
}

TEST_F(FeedbackFormTest, PasteOnTheFormTakesClipboardMedia)
{
    realPreparation = true;
    makeForm();
    // QClipboard takes ownership of the MIME data passed to setMimeData, so these objects are not
    // deleted here.
    auto* data = new QMimeData;
    data->setText(QStringLiteral("words"));
    QGuiApplication::clipboard()->setMimeData(data);
    // Text alone leaves Paste disabled. PNG data enables it, and triggering it adds one attachment
    // through real preparation.
    EXPECT_FALSE(form->pasteAction()->isEnabled());
    data = new QMimeData;
    data->setData(QStringLiteral("image/png"), pictureBytes());
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(form->pasteAction()->isEnabled());
    form->pasteAction()->trigger();
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return report->attachments().size() == 1; }, SkerrowUITesting::hangCeilingMilliseconds));
    // Clearing the clipboard keeps the picture from reaching later tests.
    QGuiApplication::clipboard()->clear();
}
