/*
 * Builds the feedback form: the note editor, the attachment strip with its add button and status,
 * a diagnostics slot, and Cancel and Send, all bound to one shared FeedbackReport. The widgets
 * write edits and media into the report. The report's signals drive the update methods, which set
 * the widgets back from it, and build calls each update once at the end so the form starts in
 * step. Media comes from the file dialog, drops, pastes and the note's own handler, and every path
 * ends in addMedia, which hands the picks to the report. Cancel and Send go through
 * FeedbackFormActions, whose finish callback runs only while the form still exists.
 */
#include "FeedbackForm.h"

#include "FeedbackAttachmentStrip.h"
#include "FeedbackCopy.h"
#include "FeedbackFormComponents.h"
#include "FeedbackMediaViewer.h"
#include "FeedbackPasteboard.h"
#include "FeedbackPreparation.h"
#include "FeedbackTextEditor.h"
#include "Skerrow.h"
#include "SkerrowConfiguration.h"
#include "SkerrowConsentNotifier.h"
#include "TextStyle.h"
#include "UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace SkerrowUI {

using namespace FeedbackFormMetrics;

namespace {

// Finishes only on a successful send. A failed send leaves the form open and calls nothing.
QCoro::Task<> sendThenFinish(std::shared_ptr<FeedbackReport> report, FeedbackFormFinish onFinish)
{
    QCoro::Task<bool> sending = report->send();
    const bool sent = co_await sending;
    if (sent && onFinish)
        onFinish(FeedbackFormOutcome::sent);
}

// Hands the picks of one drop or paste to the form once they are read; when the form has gone
// by then, the files written for them are removed (nothing else refers to them).
QCoro::Task<> deliverPicks(QPointer<FeedbackForm> form, QCoro::Task<std::vector<FeedbackPick>> reading,
    std::function<void(FeedbackForm&, std::vector<FeedbackPick>)> deliver)
{
    std::vector<FeedbackPick> picks = co_await reading;
    if (form) {
        deliver(*form, std::move(picks));
        co_return;
    }
    // Owned picks are files written for this drop or paste. Picks pointing at the user's own files
    // are left alone.
    for (const FeedbackPick& pick : picks)
        if (pick.isOwned)
            QFile::remove(pick.path);
}

// The file dialog's filter: every name pattern of an image or movie type the MIME database knows.
QString mediaNameFilter()
{
    std::set<QString> patterns;
    // FeedbackMedia::kind decides which MIME types count as media. The set sorts their glob
    // patterns and drops duplicates before they are joined into one space-separated filter.
    for (const QMimeType& type : QMimeDatabase().allMimeTypes())
        if (FeedbackMedia::kind(type))
            for (const QString& pattern : type.globPatterns())
                patterns.insert(pattern);
    QStringList joined(patterns.begin(), patterns.end());
    return joined.join(QLatin1Char(' '));
}

// The accent-coloured frame inside the form's edges while media is dragged over it.
class DropFrame : public QWidget {
public:
    explicit DropFrame(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("skerrow.feedback.dropHighlight"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(InterfaceComponents::tintColor(palette()), dropLineWidth));
        painter.setBrush(Qt::NoBrush);
        // Stroked inside the outline: the pen's centre line runs half a width in.
        const qreal in = dropInset + dropLineWidth / 2;
        // The radius shrinks by the same half width, so the stroke's outer edge follows the
        // corner, and it never goes below zero.
        const qreal radius = std::max<qreal>(0, dropCornerRadius - dropLineWidth / 2);
        painter.drawRoundedRect(QRectF(rect()).adjusted(in, in, -in, -in), radius, radius);
    }
};

} // namespace

FeedbackFormActions::FeedbackFormActions(std::shared_ptr<FeedbackReport> report, FeedbackFormFinish onFinish)
    : m_report(std::move(report))
    , m_onFinish(std::move(onFinish))
{
}

// An unchanged report finishes at once as cancelled. A changed one only sets the confirmation
// flag, which DiscardConfirmation turns into its dialog.
void FeedbackFormActions::cancel() const
{
    if (!m_report->hasChanges()) {
        if (m_onFinish)
            m_onFinish(FeedbackFormOutcome::cancelled);
        return;
    }
    m_report->setConfirmingDiscard(true);
}

void FeedbackFormActions::send() const
{
    // The returned task is not kept. The coroutine holds its own copies of the report pointer and
    // the finish callback.
    sendThenFinish(m_report, m_onFinish);
}

// The view is enabled only while the report is editing and gives no reason against adding; a
// reason, when present, becomes the view's accessible description. The connections use the view as
// context, so they end with it. The weak reference keeps the view from extending the report's
// life.
void feedbackAddAvailability(QWidget* view, std::shared_ptr<FeedbackReport> report)
{
    const std::weak_ptr<FeedbackReport> watched = report;
    const auto apply = [view, watched] {
        const std::shared_ptr<FeedbackReport> held = watched.lock();
        if (!held)
            return;
        const std::optional<FeedbackNotice> reason = held->addUnavailableReason();
        view->setEnabled(held->stage() == FeedbackReport::Stage::editing && !reason);
        view->setAccessibleDescription(reason ? FeedbackCopy::notice(*reason) : QString());
    };
    QObject::connect(report.get(), &FeedbackReport::stageChanged, view, apply);
    QObject::connect(report.get(), &FeedbackReport::addUnavailableReasonChanged, view, apply);
    apply();
}

FeedbackForm::Consent FeedbackForm::Consent::standard()
{
    // `saved` is read once, now, from the standard store. `live` asks the shared service each time
    // it is called and gives no value when none runs.
    return Consent { SkerrowKit::SkerrowApp::savedConsent(Platform::UserDefaults::standard()),
        []() -> std::optional<bool> {
            if (const std::shared_ptr<SkerrowKit::Skerrow> running = SkerrowKit::Skerrow::shared())
                return running->consent();
            return std::nullopt;
        } };
}

FeedbackForm::FeedbackForm(std::shared_ptr<FeedbackReport> report, FeedbackFormFinish onFinish, QWidget* parent)
    : FeedbackForm(std::move(report), std::move(onFinish), Consent::standard(), parent)
{
}

FeedbackForm::FeedbackForm(
    std::shared_ptr<FeedbackReport> report, FeedbackFormFinish onFinish, Consent consent, QWidget* parent)
    : QWidget(parent)
    , m_report(std::move(report))
    , m_onFinish(std::move(onFinish))
    , m_consent(std::move(consent))
{
    build();
}

FeedbackForm::~FeedbackForm() = default;

void FeedbackForm::build()
{
    setObjectName(QStringLiteral("skerrow.feedback.form"));
    setAccessibleName(FeedbackCopy::windowTitle());
    setMinimumSize(formMinimumSize);
    setAcceptDrops(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(rowSpacing);

    // The note.
    auto* note = new QVBoxLayout;
    note->setSpacing(blockSpacing);
    auto* label = new QLabel(FeedbackCopy::messageLabel());
    label->setObjectName(QStringLiteral("skerrow.feedback.messageHeading"));
    label->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::headline));
    note->addWidget(label);
    m_editor = new FeedbackTextEditor(FeedbackCopy::messageLabel());
    // Media the note takes itself goes straight to addMedia.
    m_editor->setMediaHandler([this](std::vector<FeedbackPick> picks) { addMedia(std::move(picks)); });
    // A drop anywhere on the form, the note included when it doesn't take the drop itself.
    m_editor->textView()->setDropFallback({ [](const QMimeData& data) { return FeedbackPasteboard::offersMedia(data); },
        [this](bool hovering) { setDropTargeted(hovering); }, [this](const QMimeData& data) { takeMedia(data); } });
    note->addWidget(m_editor, 1);
    // Always built with the too-long notice; updateProblem swaps the notice and decides whether
    // the line shows.
    m_problem = new FeedbackNoticeLine(
        FeedbackNotice::problem(FeedbackNotice::Problem::messageTooLong), QStringLiteral("skerrow.feedback.problem"));
    note->addWidget(m_problem);

    // The attachments.
    auto* media = new QVBoxLayout;
    media->setSpacing(blockSpacing);
    m_strip = new AttachmentStrip(
        m_report, AttachmentStripMetrics::formHeight, [this](const FeedbackReport::Item& item) { openItem(item); });
    media->addWidget(m_strip);
    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(buttonSpacing);
    m_add = new QPushButton(FeedbackCopy::addMediaFile());
    m_add->setObjectName(QStringLiteral("skerrow.feedback.addMedia"));
    m_add->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, &FeedbackForm::chooseFiles);
    // From here on the add button's enabled state follows the report through
    // feedbackAddAvailability, not through updateStage.
    feedbackAddAvailability(m_add, m_report);
    addRow->addWidget(m_add);
    // Starts empty; updateAttachments sets the real count and byte total.
    m_usage = new MediaUsage(0, 0);
    addRow->addWidget(m_usage, 0, Qt::AlignVCenter);
    addRow->addStretch(1);
    media->addLayout(addRow);
    m_mediaStatus = new QWidget;
    m_mediaStatus->setObjectName(QStringLiteral("skerrow.feedback.mediaStatus"));
    auto* status = new QVBoxLayout(m_mediaStatus);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(statusSpacing);
    new MediaStatus(m_report, false, status, m_mediaStatus);
    media->addWidget(m_mediaStatus);

    auto* block = new QVBoxLayout;
    block->setSpacing(blockSpacing);
    block->addLayout(note, 1);
    block->addLayout(media);
    column->addLayout(block, 1);

    // The diagnostics choice.
    m_diagnosticsSlot = new QVBoxLayout;
    m_diagnosticsSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_diagnosticsSlot);

    // Cancel and Send at the trailing edge.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(buttonSpacing);
    buttons->addStretch(1);
    m_cancel = new QPushButton(FeedbackCopy::cancel());
    m_cancel->setObjectName(QStringLiteral("skerrow.feedback.cancel"));
    m_cancel->setAutoDefault(false);
    // Each click builds fresh actions, so the finish callback checks the form pointer at the
    // moment it runs.
    connect(m_cancel, &QPushButton::clicked, this, [this] { actions().cancel(); });
    buttons->addWidget(m_cancel);
    m_send = new QPushButton(FeedbackCopy::send());
    m_send->setObjectName(QStringLiteral("skerrow.feedback.send"));
    m_send->setDefault(true);
    connect(m_send, &QPushButton::clicked, this, [this] { actions().send(); });
    buttons->addWidget(m_send);
    column->addLayout(buttons);

    // Paste on the form (the note reads its own pastes); Ctrl+V reaches it outside the note.
    m_paste = new QAction(this);
    m_paste->setObjectName(QStringLiteral("skerrow.feedback.paste"));
    m_paste->setShortcut(QKeySequence::Paste);
    // Scoped to the form and its children, so the shortcut fires only while focus is inside the
    // form.
    m_paste->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_paste);
    connect(m_paste, &QAction::triggered, this, &FeedbackForm::pasteMedia);
    const auto offerPaste = [this] {
        const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
        // Follows the clipboard: the paste action is enabled only while the clipboard offers
        // media.
        m_paste->setEnabled(clipboard && FeedbackPasteboard::offersMedia(*clipboard));
    };
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, offerPaste);
    offerPaste();

    // Created after the other widgets and raised again in setDropTargeted, so it paints above
    // them.
    m_dropFrame = new DropFrame(this);
    // Discard ends the form as cancelled through finish directly, without going through actions().
    m_discard = new DiscardConfirmation(m_report, this, [this] { finish(Outcome::cancelled); });

    connect(
        m_editor, &FeedbackTextEditor::textEdited, this, [this](const QString& text) { m_report->setMessage(text); });
    connect(m_report.get(), &FeedbackReport::messageChanged, this, &FeedbackForm::updateMessage);
    for (auto changed : { &FeedbackReport::stageChanged, &FeedbackReport::canSendChanged })
        connect(m_report.get(), changed, this, &FeedbackForm::updateStage);
    for (auto changed : { &FeedbackReport::attachmentsChanged, &FeedbackReport::pendingAttachmentsChanged,
             &FeedbackReport::addUnavailableReasonChanged, &FeedbackReport::mediaNoticeChanged })
        connect(m_report.get(), changed, this, &FeedbackForm::updateAttachments);
    for (auto changed :
        { &FeedbackReport::messageChanged, &FeedbackReport::attachmentsChanged, &FeedbackReport::noticeChanged })
        connect(m_report.get(), changed, this, &FeedbackForm::updateProblem);
    connect(m_report.get(), &FeedbackReport::sharesDiagnosticsChanged, this, &FeedbackForm::showDiagnostics);
    // A consent stored anywhere in the application reaches consentStored, which may refresh the
    // report's diagnostics choice.
    connect(&SkerrowKit::SkerrowApp::ConsentNotifier::instance(),
        &SkerrowKit::SkerrowApp::ConsentNotifier::consentStored, this, &FeedbackForm::consentStored);

    // Brings every widget in line with the report as it is now, before any signal has fired.
    updateMessage();
    updateStage();
    updateAttachments();
    updateProblem();
    showDiagnostics();
}

FeedbackFormActions FeedbackForm::actions()
{
    // The host hears nothing from a form that has gone, even when a send it started ends later.
    return FeedbackFormActions(m_report, [form = QPointer<FeedbackForm>(this)](Outcome outcome) {
        if (form)
            form->finish(outcome);
    });
}

void FeedbackForm::finish(Outcome outcome)
{
    if (m_onFinish)
        m_onFinish(outcome);
}

void FeedbackForm::addMedia(std::vector<FeedbackPick> picks)
{
    // An empty pick list never reaches the report.
    if (picks.empty())
        return;
    // Admission, limits and the stage are the report's; a report that is sending drops them.
    m_report->add(std::move(picks));
}

void FeedbackForm::takeMedia(const QMimeData& data)
{
    // deliverPicks holds the form through a QPointer. Picks read after the form has gone are
    // cleaned up instead of delivered.
    deliverPicks(this, FeedbackPasteboard::picks(data),
        [](FeedbackForm& form, std::vector<FeedbackPick> picks) { form.addMedia(std::move(picks)); });
}

void FeedbackForm::pasteMedia()
{
    if (const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData())
        takeMedia(*clipboard);
}

void FeedbackForm::chooseFiles()
{
    // While m_fileDialog still points at a dialog, a click raises that dialog instead of opening a
    // second one.
    if (m_fileDialog) {
        m_fileDialog->raise();
        return;
    }
    // A sheet on the window the user works in; with none active, a dialog of its own that
    // blocks the whole application.
    QWidget* active = QApplication::activeWindow();
    auto* dialog = new QFileDialog(active);
    dialog->setObjectName(QStringLiteral("skerrow.feedback.filePanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(mediaNameFilter());
    dialog->setLabelText(QFileDialog::Accept, FeedbackCopy::addFiles());
    // filesSelected fires on accept with every chosen path, which is turned into picks and added.
    connect(dialog, &QFileDialog::filesSelected, this,
        [this](const QStringList& files) { addMedia(FeedbackPasteboard::picks(files)); });
    m_fileDialog = dialog;
    // open() always makes a dialog window-modal; without a window the modality is set and the
    // dialog shown without a nested event loop.
    if (active) {
        dialog->open();
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
    }
}

void FeedbackForm::openItem(const FeedbackReport::Item& item)
{
    const std::vector<FeedbackReport::Item>& items = m_report->attachments();
    const auto found = std::find_if(
        items.begin(), items.end(), [&item](const FeedbackReport::Item& each) { return each.id == item.id; });
    // The index is the item's position among the current attachments. It falls back to 0 when the
    // item is no longer there.
    const int index = found == items.end() ? 0 : int(found - items.begin());
    // A viewer that is already open switches to the new item instead of opening a second sheet.
    if (m_viewerSheet) {
        m_viewer->setItem(item, index);
        return;
    }
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("skerrow.feedback.viewer"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(FeedbackCopy::windowTitle());
    sheet->setMinimumSize(viewerMinimumSize);
    sheet->resize(viewerIdealSize);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // The viewer's close callback closes the sheet, which then deletes itself along with the
    // viewer.
    m_viewer = new MediaViewer(item, index, [sheet] { sheet->close(); });
    layout->addWidget(m_viewer);
    m_viewerSheet = sheet;
    sheet->open();
}

void FeedbackForm::consentStored(bool consent)
{
    // Only a change counts; the value itself is not taken, the running service's is.
    if (consent == m_consent.saved)
        return;
    // Keeping the new value means a repeat of the same stored value is ignored. The report is
    // refreshed with the live service's consent, or with none when no live source is set or no
    // service runs.
    m_consent.saved = consent;
    m_report->refreshConsent(m_consent.live ? m_consent.live() : std::nullopt);
}

void FeedbackForm::showDiagnostics()
{
    const bool shares = m_report->sharesDiagnostics();
    // The widget is rebuilt only when its kind must change: a disclosure while the report shares
    // diagnostics, the include toggle otherwise.
    if (m_diagnostics && (qobject_cast<FeedbackDisclosure*>(m_diagnostics) != nullptr) == shares)
        return;
    // On the first call m_diagnostics is null, and deleting null does nothing.
    delete m_diagnostics;
    if (shares)
        m_diagnostics = new FeedbackDisclosure(true);
    else
        m_diagnostics = new IncludeDiagnosticsToggle(m_report);
    m_diagnosticsSlot->addWidget(m_diagnostics);
}

void FeedbackForm::updateMessage()
{
    m_editor->setText(m_report->message());
}

void FeedbackForm::updateStage()
{
    m_editor->setEditable(m_report->stage() == FeedbackReport::Stage::editing);
    // Send depends only on the report's canSend, which the report recomputes for each stage.
    m_send->setEnabled(m_report->canSend());
}

void FeedbackForm::updateAttachments()
{
    const FeedbackReport& report = *m_report;
    // The strip shows while anything is attached or still being prepared; the usage counts only
    // finished attachments.
    m_strip->setVisible(!report.attachments().empty() || report.pendingAttachments() > 0);
    m_usage->setVisible(!report.attachments().empty());
    m_usage->setUsage(std::int64_t(report.attachments().size()), report.attachmentBytes());
    // The status shows a reason against adding only once nothing is pending, or whenever there is
    // a media notice.
    m_mediaStatus->setVisible(
        (report.addUnavailableReason() && report.pendingAttachments() == 0) || report.mediaNotice());
}

void FeedbackForm::updateProblem()
{
    // The too-long problem takes priority over the report's notice. When neither applies, the line
    // is hidden and keeps its last notice.
    if (m_report->draftProblem() == FeedbackNotice::Problem::messageTooLong)
        m_problem->setNotice(FeedbackNotice::problem(FeedbackNotice::Problem::messageTooLong));
    else if (m_report->notice())
        m_problem->setNotice(*m_report->notice());
    m_problem->setVisible(
        m_report->draftProblem() == FeedbackNotice::Problem::messageTooLong || m_report->notice().has_value());
}

QSize FeedbackForm::sizeHint() const
{
    return QWidget::sizeHint().expandedTo(formMinimumSize);
}

void FeedbackForm::keyPressEvent(QKeyEvent* event)
{
    // Keys the focused control left alone: the note keeps Return for its new lines.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && event->key() == Qt::Key_Escape) {
        actions().cancel();
        event->accept();
        return;
    }
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Return is accepted even when nothing can be sent, so it never travels on to a parent
        // widget.
        if (m_report->canSend())
            actions().send();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FeedbackForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Leaving the enter event unaccepted refuses the whole drag, so no move or drop events follow
    // for it.
    if (!FeedbackPasteboard::offersMedia(*event->mimeData()))
        return;
    event->acceptProposedAction();
    setDropTargeted(true);
}

void FeedbackForm::dragMoveEvent(QDragMoveEvent* event)
{
    if (FeedbackPasteboard::offersMedia(*event->mimeData()))
        event->acceptProposedAction();
}

void FeedbackForm::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropTargeted(false);
}

void FeedbackForm::dropEvent(QDropEvent* event)
{
    // The highlight is cleared first, and the drop is accepted before its data is read.
    setDropTargeted(false);
    // Taken in every stage and whatever it turns out to hold; what can't be read adds nothing.
    event->acceptProposedAction();
    takeMedia(*event->mimeData());
}

void FeedbackForm::setDropTargeted(bool targeted)
{
    m_dropTargeted = targeted;
    // The frame has no layout, so its geometry is set here each time, and resizeEvent keeps it in
    // step.
    m_dropFrame->setGeometry(rect());
    m_dropFrame->raise();
    m_dropFrame->setVisible(targeted);
}

void FeedbackForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_dropFrame->setGeometry(rect());
}

} // namespace SkerrowUI
