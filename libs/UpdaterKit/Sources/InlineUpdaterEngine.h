#pragma once

#include "NewerUpdateProbe.h"
#include "SilentUpdaterUserDriver.h"
#include "UpdateBundle.h"
#include "UpdateChannel.h"
#include "UpdateCycleDelegate.h"
#include "Updater.h"
#include "UpdaterLogLevel.h"
#include "UpdateState.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace UpdaterKit {

// Runs an updater without windows for a host that draws its own update indicator: the silent
// user driver publishes every step into `model`, and the engine answers the updater's
// questions (feed address and allowed channels of the followed channel) and logs its reports.
// Switching channel while a cycle runs, or finding a newer build while one waits to be
// installed, throws the staged update away and checks again on a fresh updater once the
// running cycle has ended (the superseding check). GUI thread only; `model` must outlive it.
class InlineUpdaterEngine final : public QObject, public UpdateCycleDelegate {
    Q_OBJECT
public:
    // Makes the updater the engine runs, from its bundle, user driver and delegate.
    using UpdaterFactory = std::function<std::unique_ptr<Updater>(
        const UpdateBundle& bundle, UpdateUserDriver& driver, UpdateCycleDelegate& delegate)>;
    // Told after every start attempt with the updater and whether it runs.
    using UpdaterChanged = std::function<void(Updater& updater, bool active)>;

    // Builds the silent driver over `model`; starts nothing. Without a factory the engine runs
    // the framework's FeedUpdater on this process.
    InlineUpdaterEngine(UpdateBundle bundle, std::optional<UpdateChannel> channel, UpdateState& model,
        SilentUpdaterUserDriver::ConfirmInstall confirmInstall,
        SilentUpdaterUserDriver::InstallationStateChanged installationStateChanged, UpdaterLog log,
        UpdaterFactory makeUpdater = {}, QObject* parent = nullptr);
    ~InlineUpdaterEngine() override;

    // The user's "Check for Updates…".
    void checkForUpdates();
    // Follows `channel` from now on (see the class comment for a switch during a cycle).
    void selectChannel(UpdateChannel channel);
    // Starts the current updater on `channel` and reports through the updater-changed callback.
    void startUpdater(std::optional<UpdateChannel> channel);

    // The updater, made on first use.
    Updater& updater();
    SilentUpdaterUserDriver& userDriver() { return *m_userDriver; }
    UpdateState& model() const { return m_model; }
    bool isActive() const { return m_isActive; }
    std::optional<UpdateChannel> channel() const { return m_channel; }
    bool pendingSupersedingCheck() const { return m_pendingSupersedingCheck; }
    bool isProbing() const { return bool(m_newerUpdateProbe); }
    void setUpdaterChanged(UpdaterChanged callback) { m_updaterChanged = std::move(callback); }

    // True when a probed build should replace the staged one: always when the staged build is
    // unknown or empty, otherwise exactly when the probed build is newer.
    static bool probedUpdateSupersedesStaged(
        const std::optional<QString>& stagedBuildVersion, const QString& probedBuildVersion);

    // What the probe started by a check while an update is staged found out; the probe's
    // completion hands it here.
    void handleNewerUpdateProbeOutcome(
        const NewerUpdateProbe::Outcome& outcome, const std::optional<QString>& stagedBuildVersion, UpdateState& model);

    // The updater's questions and reports.
    std::optional<QString> feedURLString() override;
    QSet<QString> allowedChannels() override;
    bool mayPerformUpdateCheck(UpdateCheckKind kind) override;
    void didFinishLoadingFeed(const UpdateFeed& feed) override;
    void didFindValidUpdate(const UpdateItem& item) override;
    void didNotFindUpdate(const UpdaterError& error) override;
    void willDownloadUpdate(const UpdateItem& item, const QUrl& request) override;
    void didDownloadUpdate(const UpdateItem& item) override;
    void failedToDownloadUpdate(const UpdateItem& item, const UpdaterError& error) override;
    void userDidCancelDownload() override;
    void willExtractUpdate(const UpdateItem& item) override;
    void didExtractUpdate(const UpdateItem& item) override;
    void willInstallUpdate(const UpdateItem& item) override;
    void willRelaunchApplication() override;
    void willScheduleUpdateCheck(double delay) override;
    void willNotScheduleUpdateCheck() override;
    void didAbortWithError(const UpdaterError& error) override;
    void didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdaterError>& error) override;

private:
    // `unifiedLevel` is the unified log's level (debug, info or critical for errors); `level`
    // the host log's.
    void log(QtMsgType unifiedLevel, UpdaterLogLevel level, const QString& message) const;
    void info(const QString& message) const { log(QtInfoMsg, UpdaterLogLevel::info, message); }
    void warn(const QString& message) const { log(QtCriticalMsg, UpdaterLogLevel::warn, message); }
    void rebuildUpdaterForSupersedingCheck();
    void checkForNewerUpdateWhileStaged(UpdateState& model);
    // Answers the driver's held install reply with skip; false when none is held.
    bool skipHeldInstallReply();

    UpdateState& m_model;
    std::unique_ptr<SilentUpdaterUserDriver> m_userDriver;
    UpdateBundle m_bundle;
    UpdaterLog m_log;
    UpdaterChanged m_updaterChanged;
    bool m_isActive = false;
    std::optional<UpdateChannel> m_channel;
    UpdaterFactory m_makeUpdater;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<NewerUpdateProbe> m_newerUpdateProbe;
    bool m_pendingSupersedingCheck = false;
};

} // namespace UpdaterKit
