/*
 * Puts the updater's steps on screen with at most one progress dialog and one message box at a
 * time. One dialog is reused for checking, downloading, extracting and installing, and only its
 * label, range and cancel handler change between stages. Opening any message box closes the
 * progress dialog and any earlier box. Both windows delete themselves when closed, so the QPointer
 * fields fall back to null on their own. Each question's reply is kept by the box's finished
 * handler and answered when the box closes.
 */
#include "StandardUpdaterUserDriver.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <memory>

namespace UpdaterKit {

namespace {

// Wide enough for the progress bar to read as one at a glance.
constexpr int progressWindowMinimumWidth = 360;

// Falls back to a fixed name when the application sets no display name, so the texts never show an
// empty name.
QString applicationName()
{
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Corvia") : name;
}

} // namespace

StandardUpdaterUserDriver::StandardUpdaterUserDriver(QObject* parent)
    : QObject(parent)
{
}

StandardUpdaterUserDriver::~StandardUpdaterUserDriver()
{
    closeProgress();
    closeMessage();
}

// Disconnects first so no cancel handler of this driver runs during teardown. Deletion is deferred
// because this can run inside the dialog's own canceled signal.
void StandardUpdaterUserDriver::closeProgress()
{
    if (m_progress) {
        m_progress->disconnect(this);
        m_progress->deleteLater();
    }
    m_progress = nullptr;
}

// The box deletes itself on close, and closing emits finished, so its handler still answers the
// held reply.
void StandardUpdaterUserDriver::closeMessage()
{
    if (m_message)
        m_message->close();
}

// Creates the dialog once and reuses it across stages. With auto close and auto reset off,
// reaching the maximum neither hides nor rewinds it.
void StandardUpdaterUserDriver::showProgress(const QString& text, Action cancellation)
{
    if (!m_progress) {
        m_progress = new QProgressDialog;
        m_progress->setObjectName(QStringLiteral("updates.progress"));
        m_progress->setWindowTitle(QStringLiteral("Software Update"));
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setMinimumDuration(0);
        m_progress->setMinimumWidth(progressWindowMinimumWidth);
        m_progress->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Drops the previous stage's cancel handler, so Cancel only ever calls the current stage's
    // cancellation.
    m_progress->disconnect(this);
    m_progress->setLabelText(text);
    // A 0..0 range shows a busy indicator until a stage reports measurable progress.
    m_progress->setRange(0, 0);
    // Empty text removes the cancel button, so stages without a cancellation offer no way to
    // cancel.
    m_progress->setCancelButtonText(cancellation ? QStringLiteral("Cancel") : QString());
    if (cancellation)
        connect(m_progress, &QProgressDialog::canceled, this, [this, cancellation] {
            closeProgress();
            cancellation();
        });
    m_progress->show();
}

QMessageBox* StandardUpdaterUserDriver::message(const QString& text, const QString& informativeText)
{
    closeProgress();
    closeMessage();
    auto* box = new QMessageBox;
    box->setObjectName(QStringLiteral("updates.message"));
    box->setWindowTitle(QStringLiteral("Software Update"));
    box->setText(text);
    box->setInformativeText(informativeText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_message = box;
    return box;
}

// Answers at once, with no window: automatic checks on and no system profile sent.
void StandardUpdaterUserDriver::showUpdatePermissionRequest(UpdateReply<UpdatePermissionResponse> reply)
{
    reply(UpdatePermissionResponse { .automaticUpdateChecks = true, .sendSystemProfile = false });
}

void StandardUpdaterUserDriver::showUserInitiatedUpdateCheck(Action cancellation)
{
    showProgress(QStringLiteral("Checking for updates…"), std::move(cancellation));
}

void StandardUpdaterUserDriver::showUpdateInFocus()
{
    // A message box, when present, is brought forward in preference to the progress dialog.
    QWidget* shown = m_message ? static_cast<QWidget*>(m_message) : m_progress;
    if (shown) {
        shown->raise();
        shown->activateWindow();
    }
}

void StandardUpdaterUserDriver::showUpdateFound(const UpdateItem& item, UpdateStage, UpdateReply<UpdateChoice> reply)
{
    QMessageBox* box = message(QStringLiteral("A new version of %1 is available.").arg(applicationName()),
        QStringLiteral("%1 %2 is now available. Would you like to install it now?")
            .arg(applicationName(), item.displayVersion));
    // Information-only items get "Learn More…" in place of an install button.
    QPushButton* install
        = box->addButton(item.isInformationOnly() ? QStringLiteral("Learn More…") : QStringLiteral("Install Update"),
            QMessageBox::AcceptRole);
    QPushButton* skip = box->addButton(QStringLiteral("Skip This Version"), QMessageBox::RejectRole);
    box->addButton(QStringLiteral("Remind Me Later"), QMessageBox::NoRole);
    box->setDefaultButton(install);
    // The reply is owned by the finished handler and answered exactly when the box finishes.
    auto held = std::make_shared<UpdateReply<UpdateChoice>>(std::move(reply));
    connect(box, &QMessageBox::finished, this,
        [box, install, skip, held, info = item.infoURL, informationOnly = item.isInformationOnly()] {
            // "Learn More…" opens the item's info address when it has one and answers dismiss.
            // Install answers install, skip answers skip, and "Remind Me Later" or closing
            // otherwise answers dismiss.
            if (box->clickedButton() == install) {
                if (informationOnly && info)
                    QDesktopServices::openUrl(*info);
                (*held)(informationOnly ? UpdateChoice::dismiss : UpdateChoice::install);
            } else if (box->clickedButton() == skip) {
                (*held)(UpdateChoice::skip);
            } else {
                (*held)(UpdateChoice::dismiss);
            }
        });
    box->open();
}

// Release notes are ignored; no window shows them.
void StandardUpdaterUserDriver::showUpdateReleaseNotes(const QByteArray&)
{
}

// A release-notes failure is ignored and leaves the current window as it is.
void StandardUpdaterUserDriver::showUpdateReleaseNotesFailedToDownload(const UpdaterError&)
{
}

// The acknowledgement is sent only once the user closes the box.
void StandardUpdaterUserDriver::showUpdateNotFound(const UpdaterError& error, UpdateReply<> acknowledgement)
{
    QMessageBox* box = message(QStringLiteral("You're up to date!"),
        QStringLiteral("%1 is currently the newest version available.").arg(applicationName()));
    box->setIcon(QMessageBox::Information);
    auto held = std::make_shared<UpdateReply<>>(std::move(acknowledgement));
    connect(box, &QMessageBox::finished, this, [held] { (*held)(); });
    box->open();
}

// The error's localized description becomes the box's detail text.
void StandardUpdaterUserDriver::showUpdaterError(const UpdaterError& error, UpdateReply<> acknowledgement)
{
    QMessageBox* box = message(QStringLiteral("Update Error"), error.localizedDescription());
    box->setIcon(QMessageBox::Warning);
    auto held = std::make_shared<UpdateReply<>>(std::move(acknowledgement));
    connect(box, &QMessageBox::finished, this, [held] { (*held)(); });
    box->open();
}

// Resets both byte counts so a new download's bar starts from zero.
void StandardUpdaterUserDriver::showDownloadInitiated(Action cancellation)
{
    m_expected = 0;
    m_received = 0;
    showProgress(QStringLiteral("Downloading update…"), std::move(cancellation));
}

void StandardUpdaterUserDriver::showDownloadDidReceiveExpectedContentLength(std::uint64_t expectedContentLength)
{
    // Resets the received count, so only bytes after this announcement count toward the bar.
    m_expected = expectedContentLength;
    m_received = 0;
}

// Shows per-mille progress once a length is known. With 2,000,000 expected and 500,000 received,
// 500,000*1000/2,000,000 = 250, so the bar is a quarter full. The value is capped at 1000 if more
// bytes arrive than announced. With no announced length, the bar stays busy.
void StandardUpdaterUserDriver::showDownloadDidReceiveData(std::uint64_t length)
{
    m_received += length;
    if (m_progress && m_expected > 0) {
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(std::min<std::uint64_t>(1000, m_received * 1000 / m_expected)));
    }
}

void StandardUpdaterUserDriver::showDownloadDidStartExtractingUpdate()
{
    // Extraction cannot be cancelled, so the cancel button is removed.
    showProgress(QStringLiteral("Extracting update…"), {});
}

// Clamps the fraction to 0..1 and scales it to the same 0..1000 range, so 0.42 becomes 420.
void StandardUpdaterUserDriver::showExtractionReceivedProgress(double progress)
{
    // Ignored when no progress dialog is on screen, for example after the user closed it.
    if (!m_progress)
        return;
    m_progress->setRange(0, 1000);
    m_progress->setValue(int(std::clamp(progress, 0.0, 1.0) * 1000));
}

// Only the install button answers install; "Not Now" or closing the box answers dismiss.
void StandardUpdaterUserDriver::showReadyToInstallAndRelaunch(UpdateReply<UpdateChoice> reply)
{
    QMessageBox* box = message(QStringLiteral("Ready to Install"),
        QStringLiteral("The update is downloaded. %1 will quit and reopen to finish the update.")
            .arg(applicationName()));
    QPushButton* install = box->addButton(QStringLiteral("Install and Relaunch"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
    box->setDefaultButton(install);
    auto held = std::make_shared<UpdateReply<UpdateChoice>>(std::move(reply));
    connect(box, &QMessageBox::finished, this, [box, install, held] {
        (*held)(box->clickedButton() == install ? UpdateChoice::install : UpdateChoice::dismiss);
    });
    box->open();
}

// Ignores the termination flag and the retry action, and shows an install stage with no cancel
// button.
void StandardUpdaterUserDriver::showInstallingUpdate(bool, Action)
{
    showProgress(QStringLiteral("Installing update…"), {});
}

// Closes the progress dialog and acknowledges at once, with no box shown.
void StandardUpdaterUserDriver::showUpdateInstalledAndRelaunched(bool, UpdateReply<> acknowledgement)
{
    closeProgress();
    acknowledgement();
}

// Closes both windows; a box still open answers its reply through its finished handler.
void StandardUpdaterUserDriver::dismissUpdateInstallation()
{
    closeProgress();
    closeMessage();
}

} // namespace UpdaterKit
