#pragma once

#include "DefaultsUpdatePreferences.h"
#include "InlineUpdaterEngine.h"
#include "SilentUpdaterUserDriver.h"
#include "StandardUpdaterController.h"
#include "UpdateBundle.h"
#include "UpdateChannel.h"
#include "UpdateChannelPreferences.h"
#include "UpdaterLogLevel.h"
#include "UpdaterPresentation.h"
#include "UpdateState.h"

#include "UserDefaults.h"

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <optional>

namespace UpdaterKit {

// The application's one entry point to software updates. It settles the channel (the stored
// choice, else the bundle's, else stable), answers the updater's feed question with that
// channel's feed document, keeps an unstamped development build from ever starting the
// updater, and mirrors for the interface whether updates are available at all and whether a
// check may start now. In the standard presentation the framework's own windows show updates;
// in the inline presentation an InlineUpdaterEngine runs silently and publishes into `state`.
// GUI thread only. Observed values signal only when they change.
class UpdaterController final : public QObject {
    Q_OBJECT
public:
    // The log line of a build that never starts the updater.
    static constexpr const char* disabledLogLine = "updater disabled: unstamped development build";

    // `state` null selects UpdateState::shared(), `preferences` null the defaults-backed
    // preference over `defaults`, `confirmInstall` empty the default confirmation alert. The
    // last three callbacks serve only the inline presentation. `environment` describes the
    // running install (tests pass their own).
    UpdaterController(Platform::UserDefaults defaults, UpdateBundle bundle, UpdaterPresentation presentation,
        UpdateState* state = nullptr, std::unique_ptr<UpdateChannelPreferences> preferences = nullptr,
        bool startingUpdater = true, SilentUpdaterUserDriver::ConfirmInstall confirmInstall = {},
        SilentUpdaterUserDriver::InstallationStateChanged installationStateChanged = {}, UpdaterLog log = {},
        UpdaterEnvironment environment = UpdaterEnvironment::current(), QObject* parent = nullptr);
    ~UpdaterController() override;

    StandardUpdaterController& standardController() { return *m_standardController; }
    bool isAvailable() const { return m_isAvailable; }
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    UpdateState& state() const { return *m_state; }
    InlineUpdaterEngine* inlineEngine() const { return m_inlineEngine.get(); }

    UpdateChannel channel() const { return m_channel; }
    // Stores the choice on every assignment; a different channel is logged and, with the
    // updater running, restarts its wait for the next check (inline: switches the engine).
    void setChannel(UpdateChannel channel);
    bool automaticallyChecksForUpdates() const { return m_automaticallyChecksForUpdates; }
    void setAutomaticallyChecksForUpdates(bool on);

    // The feed document for the current channel (channelFeedURLString).
    std::optional<QString> feedURLString() const;
    // True for a build nobody stamped: a build number that is missing, not text, "0" or "1".
    static bool isUnstampedBuild(const UpdateBundle& bundle);

    // The "Check for Updates…" action: nothing while updates are unavailable; otherwise the
    // inline engine's check or the framework's check with its windows.
    void checkForUpdates();

signals:
    void isAvailableChanged();
    void canCheckForUpdatesChanged();
    void channelChanged();
    void automaticallyChecksForUpdatesChanged();

private:
    class Delegate;

    Updater& activeUpdater();
    void start();
    void setAvailable(bool available);
    void setCanCheckForUpdates(bool canCheck);
    void observeCanCheck(Updater& updater);

    std::unique_ptr<UpdateChannelPreferences> m_preferences;
    UpdateState* m_state = nullptr;
    Platform::UserDefaults m_defaults;
    UpdateBundle m_bundle;
    std::unique_ptr<Delegate> m_delegate;
    std::unique_ptr<StandardUpdaterController> m_standardController;
    std::unique_ptr<InlineUpdaterEngine> m_inlineEngine;
    QMetaObject::Connection m_canCheckObservation;
    bool m_isAvailable = false;
    bool m_canCheckForUpdates = false;
    UpdateChannel m_channel = UpdateChannel::stable;
    bool m_automaticallyChecksForUpdates = false;
};

} // namespace UpdaterKit
