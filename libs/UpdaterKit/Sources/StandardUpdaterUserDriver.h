#pragma once

#include "UpdateUserDriver.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>

namespace UpdaterKit {

// The framework's own update windows: a progress window while checking, downloading, unpacking
// and installing, and a message box for each question (a new version, ready to install) and
// each outcome (up to date, an error). Boxes answer their reply when closed; closing a
// question's box without a choice answers "later" (dismiss). GUI thread.
class StandardUpdaterUserDriver final : public QObject, public UpdateUserDriver {
    Q_OBJECT
public:
    explicit StandardUpdaterUserDriver(QObject* parent = nullptr);
    ~StandardUpdaterUserDriver() override;

    // The box on screen, if any (for tests and for bringing it forward).
    QMessageBox* currentMessage() const { return m_message; }
    QProgressDialog* currentProgress() const { return m_progress; }

    void showUpdatePermissionRequest(UpdateReply<UpdatePermissionResponse> reply) override;
    void showUserInitiatedUpdateCheck(Action cancellation) override;
    void showUpdateInFocus() override;
    void showUpdateFound(const UpdateItem& item, UpdateStage stage, UpdateReply<UpdateChoice> reply) override;
    void showUpdateReleaseNotes(const QByteArray& notes) override;
    void showUpdateReleaseNotesFailedToDownload(const UpdaterError& error) override;
    void showUpdateNotFound(const UpdaterError& error, UpdateReply<> acknowledgement) override;
    void showUpdaterError(const UpdaterError& error, UpdateReply<> acknowledgement) override;
    void showDownloadInitiated(Action cancellation) override;
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t expectedContentLength) override;
    void showDownloadDidReceiveData(std::uint64_t length) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showExtractionReceivedProgress(double progress) override;
    void showReadyToInstallAndRelaunch(UpdateReply<UpdateChoice> reply) override;
    void showInstallingUpdate(bool applicationTerminated, Action retryTerminatingApplication) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, UpdateReply<> acknowledgement) override;
    void dismissUpdateInstallation() override;

private:
    void showProgress(const QString& text, Action cancellation);
    void closeProgress();
    void closeMessage();
    // A new message box in place of any on screen, and of the progress window.
    QMessageBox* message(const QString& text, const QString& informativeText);

    QPointer<QProgressDialog> m_progress;
    QPointer<QMessageBox> m_message;
    std::uint64_t m_expected = 0;
    std::uint64_t m_received = 0;
};

} // namespace UpdaterKit
