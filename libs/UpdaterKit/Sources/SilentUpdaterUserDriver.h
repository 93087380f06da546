#pragma once

#include "UpdaterLogLevel.h"
#include "UpdateState.h"
#include "UpdateUserDriver.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

namespace UpdaterKit {

// The user driver of the inline presentation: it shows no window of its own, accepts every
// download, keeps the framework's install reply until the user clicks install in the host's
// indicator and confirms, and writes every step into an UpdateState. Every line it logs goes to
// the host's log callback, never to the unified log. Closures it hands out (the install and
// retry actions) hold it through a QPointer and do nothing once it is gone. GUI thread only;
// `model` must outlive the driver.
class SilentUpdaterUserDriver final : public QObject, public UpdateUserDriver {
    Q_OBJECT
public:
    // Asks the user to confirm installing the given display version and answers the completion
    // with true to go ahead; it may answer later, or never.
    using ConfirmInstall = std::function<void(const std::optional<QString>& version, std::function<void(bool)>)>;
    // Tells the host that installation begins (true) or was abandoned (false).
    using InstallationStateChanged = std::function<void(bool installing)>;
    // Whether the current update must be thrown away; asked on every found update and every
    // ready-to-install request.
    using DiscardQuestion = std::function<bool()>;

    SilentUpdaterUserDriver(UpdateState& model, UpdaterLog log, ConfirmInstall confirmInstall,
        InstallationStateChanged installationStateChanged, QObject* parent = nullptr);

    // Replaces the discard question (answers false until set).
    void setShouldDiscardUpdate(DiscardQuestion question) { m_shouldDiscardUpdate = std::move(question); }

    // The build version of the update the framework is handling, if any.
    const std::optional<QString>& stagedUpdateBuildVersion() const { return m_stagedUpdateBuildVersion; }
    // True while the framework's install reply is held, unanswered.
    bool hasPendingInstallReply() const { return bool(m_pendingInstallReply); }
    // Gives up the held install reply for the caller to answer; empty when none is held.
    UpdateReply<UpdateChoice> takePendingInstallReply() { return std::move(m_pendingInstallReply); }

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
    void log(UpdaterLogLevel level, const QString& message) const;
    bool shouldDiscardUpdate() const { return m_shouldDiscardUpdate && m_shouldDiscardUpdate(); }
    UpdateState::Action installAction(const std::optional<QString>& version);
    void resetByteCounts();
    void tellInstallationState(bool installing);

    UpdateState& m_model;
    UpdaterLog m_log;
    std::uint64_t m_expectedContentLength = 0;
    std::uint64_t m_receivedContentLength = 0;
    bool m_loggedFirstExtractionProgress = false;
    bool m_loggedFinalExtractionProgress = false;
    UpdateReply<UpdateChoice> m_pendingInstallReply;
    std::optional<QString> m_stagedUpdateBuildVersion;
    Action m_pendingRetryTermination;
    ConfirmInstall m_confirmInstall;
    InstallationStateChanged m_installationStateChanged;
    DiscardQuestion m_shouldDiscardUpdate;
};

} // namespace UpdaterKit
