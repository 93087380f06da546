#pragma once

#include "FeedbackMediaViewer.h"
#include "FeedbackReport.h"

#include <QDialog>
#include <QFileDialog>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMimeData;
class QPushButton;
class QVBoxLayout;

namespace SkerrowUI {

class AttachmentStrip;
class DiscardConfirmation;
class FeedbackNoticeLine;
class FeedbackTextEditor;
class MediaUsage;

namespace FeedbackFormMetrics {
// The form never lays out smaller than this; it fills its window.
inline constexpr QSize formMinimumSize { 440, 440 };
inline constexpr int inset = 20;
inline constexpr int rowSpacing = 20;
inline constexpr int blockSpacing = 8;
inline constexpr int buttonSpacing = 12;
inline constexpr int statusSpacing = 4;
// The frame drawn inside the form while media is dragged over it.
inline constexpr qreal dropCornerRadius = 12;
inline constexpr qreal dropLineWidth = 3;
inline constexpr int dropInset = 4;
// The attachment viewer's sheet.
inline constexpr QSize viewerMinimumSize { 480, 360 };
inline constexpr QSize viewerIdealSize { 720, 540 };
} // namespace FeedbackFormMetrics

// How the form ended.
enum class FeedbackFormOutcome { sent, cancelled };
using FeedbackFormFinish = std::function<void(FeedbackFormOutcome)>;

// The two actions of the form's buttons.
class FeedbackFormActions {
public:
    FeedbackFormActions(std::shared_ptr<FeedbackReport> report, FeedbackFormFinish onFinish);

    // Finishes with `cancelled` at once when the report has no changes; otherwise asks through
    // the discard confirmation.
    void cancel() const;
    // Sends the report and finishes with `sent` once it was handed over; a refusal leaves the
    // form as the report's stage and notice show it.
    void send() const;

private:
    std::shared_ptr<FeedbackReport> m_report;
    FeedbackFormFinish m_onFinish;
};

// Disables `view` (the add button) while the report is not being edited or no file can be added,
// and gives it the reason as its accessible description, whatever the stage.
void feedbackAddAvailability(QWidget* view, std::shared_ptr<FeedbackReport> report);

// The feedback form the feedback window hosts: the note, the attachments with the button that
// adds images or videos, the diagnostics choice, and Cancel and Send. Media arrives through the
// note's own paste and drop, the file dialog, a drop anywhere on the form and the form's Paste
// action; all of it goes to the report's add, which decides what is admitted. Escape runs
// Cancel in every stage, Return runs Send while Send is enabled (the note keeps Return for new
// lines). The host learns through `onFinish` when the form is done; what it does then is its own.
class FeedbackForm : public QWidget {
    Q_OBJECT
public:
    using Outcome = FeedbackFormOutcome;

    // The diagnostics choice the form follows while it is open: the choice saved when it opened,
    // and the running service's live consent (none without a service), asked whenever a changed
    // choice is announced.
    struct Consent {
        bool saved = true;
        std::function<std::optional<bool>()> live;

        // The saved choice in the standard user defaults and the shared service's consent.
        static Consent standard();
    };

    FeedbackForm(std::shared_ptr<FeedbackReport> report, FeedbackFormFinish onFinish, QWidget* parent = nullptr);
    FeedbackForm(std::shared_ptr<FeedbackReport> report, FeedbackFormFinish onFinish, Consent consent,
        QWidget* parent = nullptr);
    ~FeedbackForm() override;

    const std::shared_ptr<FeedbackReport>& report() const { return m_report; }
    // The actions of the form's buttons; they tell the host nothing once the form has gone.
    FeedbackFormActions actions();

    // Opens the file dialog for images and videos: window-modal on the active window, else
    // application-modal. Its files are added when it ends with Add.
    void chooseFiles();
    // Adds the media of the clipboard, as a drop would.
    void pasteMedia();
    // Opens the viewer sheet on `item`, at its place among the attachments (0 once it is gone).
    void openItem(const FeedbackReport::Item& item);

    FeedbackTextEditor* editor() const { return m_editor; }
    FeedbackNoticeLine* problemLine() const { return m_problem; }
    AttachmentStrip* strip() const { return m_strip; }
    QPushButton* addButton() const { return m_add; }
    MediaUsage* usageLine() const { return m_usage; }
    QWidget* mediaStatus() const { return m_mediaStatus; }
    // The include-diagnostics toggle or the disclosure, whichever is shown.
    QWidget* diagnosticsRow() const { return m_diagnostics; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* sendButton() const { return m_send; }
    QAction* pasteAction() const { return m_paste; }
    DiscardConfirmation* discardConfirmation() const { return m_discard; }
    // The open file dialog or viewer sheet, else null.
    QFileDialog* fileDialog() const { return m_fileDialog; }
    QDialog* viewerSheet() const { return m_viewerSheet; }
    MediaViewer* viewer() const { return m_viewer; }
    bool isDropTargeted() const { return m_dropTargeted; }

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void addMedia(std::vector<FeedbackPick> picks);
    void takeMedia(const QMimeData& data);
    void setDropTargeted(bool targeted);
    void consentStored(bool consent);
    void showDiagnostics();
    void updateMessage();
    void updateStage();
    void updateAttachments();
    void updateProblem();
    void finish(Outcome outcome);

    std::shared_ptr<FeedbackReport> m_report;
    FeedbackFormFinish m_onFinish;
    Consent m_consent;
    bool m_dropTargeted = false;

    FeedbackTextEditor* m_editor = nullptr;
    FeedbackNoticeLine* m_problem = nullptr;
    AttachmentStrip* m_strip = nullptr;
    QPushButton* m_add = nullptr;
    MediaUsage* m_usage = nullptr;
    QWidget* m_mediaStatus = nullptr;
    QVBoxLayout* m_diagnosticsSlot = nullptr;
    QWidget* m_diagnostics = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_send = nullptr;
    QAction* m_paste = nullptr;
    QWidget* m_dropFrame = nullptr;
    DiscardConfirmation* m_discard = nullptr;
    QPointer<QFileDialog> m_fileDialog;
    QPointer<QDialog> m_viewerSheet;
    QPointer<MediaViewer> m_viewer;
};

} // namespace SkerrowUI
