/*
 * Acts as the updater's user driver without windows: each question is answered at once or held,
 * and each step is written into the UpdateState model the host draws. A found update is downloaded
 * without asking. Once it is downloaded, the install reply is held in m_pendingInstallReply and
 * the model shows ready to install with an action that asks the host's confirmInstall before
 * answering install. Byte counts turn download reports into a progress fraction, and
 * m_pendingRetryTermination keeps the framework's retry while installing waits for the app to
 * quit. Errors and dismissal clear the held reply, the retry and the staged build version, and
 * return the model to idle.
 */
#include "SilentUpdaterUserDriver.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace UpdaterKit {

namespace {

// Shortest round-trip form, so 0.5 logs as 0.5 without padding digits.
QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

SilentUpdaterUserDriver::SilentUpdaterUserDriver(UpdateState& model, UpdaterLog log, ConfirmInstall confirmInstall,
    InstallationStateChanged installationStateChanged, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_log(std::move(log))
    , m_confirmInstall(std::move(confirmInstall))
    , m_installationStateChanged(std::move(installationStateChanged))
{
}

void SilentUpdaterUserDriver::log(UpdaterLogLevel level, const QString& message) const
{
    if (m_log)
        m_log(level, message);
}

void SilentUpdaterUserDriver::tellInstallationState(bool installing)
{
    if (m_installationStateChanged)
        m_installationStateChanged(installing);
}

// An expected length of zero means no size is known, which showDownloadDidReceiveData reports as
// indeterminate progress.
void SilentUpdaterUserDriver::resetByteCounts()
{
    m_expectedContentLength = 0;
    m_receivedContentLength = 0;
}

void SilentUpdaterUserDriver::showUpdatePermissionRequest(UpdateReply<UpdatePermissionResponse> reply)
{
    // Granted without asking: automatic checks on, no system profile sent.
    reply(UpdatePermissionResponse { .automaticUpdateChecks = true, .sendSystemProfile = false });
}

void SilentUpdaterUserDriver::showUserInitiatedUpdateCheck(Action)
{
    log(UpdaterLogLevel::debug, QStringLiteral("user initiated update check"));
}

void SilentUpdaterUserDriver::showUpdateInFocus()
{
    log(UpdaterLogLevel::debug, QStringLiteral("update focus requested; the host's update indicator already shows it"));
}

void SilentUpdaterUserDriver::showUpdateFound(
    const UpdateItem& item, UpdateStage stage, UpdateReply<UpdateChoice> reply)
{
    const QString& version = item.displayVersion;
    // While the update is to be discarded, every stage but installing is skipped; an install
    // already under way goes on.
    if (shouldDiscardUpdate() && stage != UpdateStage::installing) {
        reply(UpdateChoice::skip);
        return;
    }
    if (item.isInformationOnly()) {
        log(UpdaterLogLevel::info, QStringLiteral("ignoring information-only update ") + version);
        reply(UpdateChoice::dismiss);
        return;
    }
    // A new find drops any retry left from an earlier install and records the build version the
    // engine's probe compares against.
    m_pendingRetryTermination = nullptr;
    m_stagedUpdateBuildVersion = item.buildVersion;

    switch (stage) {
    case UpdateStage::installing:
        log(UpdaterLogLevel::info, QStringLiteral("update ") + version + QStringLiteral(" already installing"));
        // The install is already running, so no reply is held and the model shows installing with
        // no click action.
        m_pendingInstallReply = {};
        m_model.transitionToInstalling({});
        reply(UpdateChoice::install);
        return;
    case UpdateStage::downloaded:
        log(UpdaterLogLevel::info,
            QStringLiteral("update ") + version + QStringLiteral(" already downloaded; surfacing install button"));
        // The reply stays unanswered until the user confirms through the install action.
        m_pendingInstallReply = std::move(reply);
        m_model.transitionToReadyToInstall(version, installAction(version));
        return;
    case UpdateStage::notDownloaded: {
        // The log tells a superseding download from a first one only when a different version is
        // staged; either way the download is accepted.
        const std::optional<QString>& staged = m_model.pendingVersion();
        if (std::holds_alternative<UpdateState::ReadyToInstall>(m_model.phase()) && staged && *staged != version)
            log(UpdaterLogLevel::info,
                QStringLiteral("newer update ") + version + QStringLiteral(" supersedes staged ") + *staged
                    + QStringLiteral("; discarding old download"));
        else
            log(UpdaterLogLevel::info, QStringLiteral("auto-accepting download of ") + version);
        // A reply held for an older staged update is dropped unanswered: the framework has moved on.
        m_pendingInstallReply = {};
        m_model.transitionToDownloading(version);
        resetByteCounts();
        reply(UpdateChoice::install);
        return;
    }
    }
    // Reached only for a stage outside the three cases; the update is dismissed and nothing stays
    // staged.
    log(UpdaterLogLevel::warn, QStringLiteral("unknown update stage %1; dismissing").arg(static_cast<int>(stage)));
    m_pendingInstallReply = {};
    m_stagedUpdateBuildVersion.reset();
    reply(UpdateChoice::dismiss);
}

// Release notes are shown nowhere; the data is dropped.
void SilentUpdaterUserDriver::showUpdateReleaseNotes(const QByteArray&)
{
}

void SilentUpdaterUserDriver::showUpdateReleaseNotesFailedToDownload(const UpdaterError& error)
{
    log(UpdaterLogLevel::debug, QStringLiteral("release notes download failed: ") + error.description());
}

void SilentUpdaterUserDriver::showUpdateNotFound(const UpdaterError& error, UpdateReply<> acknowledgement)
{
    log(UpdaterLogLevel::debug, QStringLiteral("no update available: ") + error.localizedDescription());
    // Acknowledged at once with no alert; the model is left as it is.
    acknowledgement();
}

void SilentUpdaterUserDriver::showUpdaterError(const UpdaterError& error, UpdateReply<> acknowledgement)
{
    log(UpdaterLogLevel::warn, QStringLiteral("updater error (alert suppressed): ") + error.description());
    m_pendingInstallReply = {};
    m_pendingRetryTermination = nullptr;
    m_stagedUpdateBuildVersion.reset();
    // The host may release the driver when told; the model outlives it.
    UpdateState& model = m_model;
    tellInstallationState(false);
    model.transitionToIdle();
    acknowledgement();
}

void SilentUpdaterUserDriver::showDownloadInitiated(Action)
{
    // A download already shown, for example one entered by showUpdateFound, keeps its counts;
    // otherwise the model downloads the version it already holds.
    if (std::holds_alternative<UpdateState::Downloading>(m_model.phase()))
        return;
    m_model.transitionToDownloading(m_model.pendingVersion());
    resetByteCounts();
}

void SilentUpdaterUserDriver::showDownloadDidReceiveExpectedContentLength(std::uint64_t expectedContentLength)
{
    // A new size restarts the count and shows indeterminate progress until data arrives.
    m_expectedContentLength = expectedContentLength;
    m_receivedContentLength = 0;
    m_model.updateDownloadProgress(std::nullopt);
}

void SilentUpdaterUserDriver::showDownloadDidReceiveData(std::uint64_t length)
{
    // Example: with 1000 bytes expected, reports of 400 and then 700 give 0.4, then 1.1 clamped to
    // 1.0.
    m_receivedContentLength += length;
    std::optional<double> fraction;
    // Without an announced size there is nothing to measure against; a server that sends more
    // than it announced is shown as complete.
    if (m_expectedContentLength > 0)
        fraction = std::clamp(double(m_receivedContentLength) / double(m_expectedContentLength), 0.0, 1.0);
    m_model.updateDownloadProgress(fraction);
}

void SilentUpdaterUserDriver::showDownloadDidStartExtractingUpdate()
{
    log(UpdaterLogLevel::info, QStringLiteral("extraction started"));
    m_loggedFirstExtractionProgress = false;
    m_loggedFinalExtractionProgress = false;
    m_model.updateDownloadProgress(std::nullopt);
}

void SilentUpdaterUserDriver::showExtractionReceivedProgress(double progress)
{
    // Only the first report, and the first one at or above 1.0, are logged; both flags reset when
    // extraction starts.
    if (!m_loggedFirstExtractionProgress) {
        m_loggedFirstExtractionProgress = true;
        log(UpdaterLogLevel::info, QStringLiteral("extraction progress started at ") + number(progress));
    }
    if (progress >= 1.0 && !m_loggedFinalExtractionProgress) {
        m_loggedFinalExtractionProgress = true;
        log(UpdaterLogLevel::info, QStringLiteral("extraction progress reached 1.0"));
    }
    m_model.updateDownloadProgress(std::clamp(progress, 0.0, 1.0));
}

void SilentUpdaterUserDriver::showReadyToInstallAndRelaunch(UpdateReply<UpdateChoice> reply)
{
    // Installing means the user already confirmed through the install action, so the reply is
    // answered at once instead of being held.
    const bool installing = std::holds_alternative<UpdateState::Installing>(m_model.phase());
    if (shouldDiscardUpdate() && !installing) {
        log(UpdaterLogLevel::info,
            QStringLiteral("update ready to install; skipping it for the pending superseding check"));
        m_pendingInstallReply = {};
        m_pendingRetryTermination = nullptr;
        reply(UpdateChoice::skip);
        return;
    }
    m_pendingRetryTermination = nullptr;
    if (installing) {
        log(UpdaterLogLevel::info,
            QStringLiteral("update ready to install; auto-replying install (user already confirmed)"));
        m_model.transitionToInstalling({});
        reply(UpdateChoice::install);
        return;
    }
    log(UpdaterLogLevel::info, QStringLiteral("update ready to install; awaiting user click on chip"));
    m_pendingInstallReply = std::move(reply);
    // This call carries no item, so the version comes from the model.
    const std::optional<QString> version = m_model.pendingVersion();
    m_model.transitionToReadyToInstall(version, installAction(version));
}

void SilentUpdaterUserDriver::showInstallingUpdate(bool applicationTerminated, Action retryTerminatingApplication)
{
    // Once the app has terminated there is nothing to retry; the model shows installing with no
    // click action.
    if (applicationTerminated) {
        m_pendingRetryTermination = nullptr;
        m_model.transitionToInstalling({});
        return;
    }
    log(UpdaterLogLevel::info,
        QStringLiteral("install waiting on app termination; keeping installing spinner with retry-on-click"));
    m_pendingRetryTermination = std::move(retryTerminatingApplication);
    // Clicking the spinner tells the host installing is under way, then reruns the framework's
    // retry.
    m_model.transitionToInstalling([driver = QPointer(this)] {
        if (!driver)
            return;
        driver->tellInstallationState(true);
        // The host may have released the driver meanwhile; the retry runs from a copy because it
        // may reach back and replace the one held.
        if (!driver || !driver->m_pendingRetryTermination)
            return;
        const Action retry = driver->m_pendingRetryTermination;
        retry();
    });
}

void SilentUpdaterUserDriver::showUpdateInstalledAndRelaunched(bool, UpdateReply<> acknowledgement)
{
    // Installation finished: the held reply and retry are dropped and the model idles before
    // acknowledging.
    m_pendingInstallReply = {};
    m_pendingRetryTermination = nullptr;
    m_model.transitionToIdle();
    acknowledgement();
}

void SilentUpdaterUserDriver::dismissUpdateInstallation()
{
    m_pendingInstallReply = {};
    m_pendingRetryTermination = nullptr;
    // Everything held is cleared, byte counts too, before the host hears that installation
    // stopped.
    m_stagedUpdateBuildVersion.reset();
    resetByteCounts();
    // Reached through a local reference, since the host's callback may release the driver.
    UpdateState& model = m_model;
    tellInstallationState(false);
    model.transitionToIdle();
}

UpdateState::Action SilentUpdaterUserDriver::installAction(const std::optional<QString>& version)
{
    // Holds the driver through a QPointer and the version by value; a click asks the host to
    // confirm and, on yes, answers the held reply with install.
    return [driver = QPointer(this), version] {
        if (!driver || !driver->m_confirmInstall)
            return;
        driver->m_confirmInstall(version, [driver](bool confirmed) {
            // A declined confirmation, or one that comes after the reply was answered or dropped,
            // leaves the update ready to install.
            if (!driver || !confirmed || !driver->m_pendingInstallReply)
                return;
            // Moved out first, so a second confirmation finds no reply and returns; the model is
            // reached through a local reference because telling the host may release the driver.
            UpdateReply<UpdateChoice> reply = std::move(driver->m_pendingInstallReply);
            UpdateState& model = driver->m_model;
            driver->tellInstallationState(true);
            model.transitionToInstalling({});
            reply(UpdateChoice::install);
        });
    };
}

} // namespace UpdaterKit
