#pragma once

#include "UpdateBundle.h"
#include "UpdateCycleDelegate.h"
#include "UpdateInstallation.h"
#include "UpdateItem.h"
#include "Updater.h"
#include "UpdaterEnvironment.h"
#include "UpdateUserDriver.h"

#include <QTimer>

#include <optional>
#include <stop_token>
#include <type_traits>
#include <variant>

namespace UpdaterKit {

// The update framework's updater. One update cycle at a time:
//  1. load the feed (https, or http on the loopback interface only) and, when the bundle asks
//     for a signed feed, verify it; a feed that does not read as one is an updater error;
//  2. take the newest item above the running build among those the delegate's channels allow,
//     and ask the user driver;
//  3. download the archive into a private file beside the install (resumed after a dropped
//     connection, with progress for the driver) and verify its Ed25519 signature from that
//     file with the bundle's key, always, whatever the feed setting: downloaded code is never
//     unpacked unchecked;
//  4. unpack it beside the install folder and ask the driver again;
//  5. swap the folders, start the new executable detached and quit.
// It does not start without a public key or in an install it may not replace (see
// UpdateInstallation). Replies it hands the driver hold the updater only through a guarded
// pointer; a reply dropped unanswered ends its cycle as if dismissed. A build the user skips is
// remembered (in the environment's defaults) and not offered again by automatic checks; a check
// the user asks for still offers it. GUI thread only.
class FeedUpdater final : public Updater {
    Q_OBJECT
public:
    // `hostBundle` holds the update settings (feed, key, signed-feed flag), `applicationBundle`
    // the running build's number. The driver and the delegate must outlive the updater.
    FeedUpdater(UpdateBundle hostBundle, UpdateBundle applicationBundle, UpdateUserDriver& userDriver,
        UpdateCycleDelegate* delegate, UpdaterEnvironment environment = UpdaterEnvironment::current(),
        QObject* parent = nullptr);
    ~FeedUpdater() override;

    std::optional<UpdaterError> start() override;
    bool canCheckForUpdates() const override { return m_started && !m_cycle; }
    void checkForUpdates() override;
    void resetUpdateCycle() override;
    std::optional<QUrl> feedURL() const override;
    bool automaticallyChecksForUpdates() const override { return m_automaticallyChecks; }
    void setAutomaticallyChecksForUpdates(bool on) override;
    std::chrono::seconds updateCheckInterval() const override;
    bool automaticallyDownloadsUpdates() const override { return false; }

    // A check as the automatic schedule runs it: nothing is shown unless an update is found.
    void checkForUpdatesInBackground();

private:
    struct Cycle {
        quint64 id = 0;
        UpdateCheckKind kind = UpdateCheckKind::userInitiated;
        std::optional<UpdateItem> item;
        bool downloading = false;
        std::stop_source stop;
        // What the driver was last told of the download.
        std::int64_t reportedBytes = 0;
        std::int64_t reportedExpected = -1;
    };

    UpdateCycleDelegate& delegate() const;
    bool isCurrent(quint64 cycle) const { return m_cycle && m_cycle->id == cycle; }
    void beginCycle(UpdateCheckKind kind);
    void feedLoaded(quint64 cycle, const std::variant<UpdateFeed, UpdaterError>& loaded);
    void offer(quint64 cycle, const UpdateItem& item);
    void rememberSkipped(const QString& build);
    void download(quint64 cycle);
    void downloadProgressed(std::int64_t received, std::int64_t expected);
    void downloaded(quint64 cycle, const std::optional<UpdaterError>& error);
    void extracted(quint64 cycle, const std::optional<UpdaterError>& error);
    void install(quint64 cycle);
    void cancel(quint64 cycle);
    // Ends the cycle with the error that ended it, if any, telling the driver when `show`.
    void fail(quint64 cycle, const UpdaterError& error, bool show);
    void finish(quint64 cycle, const std::optional<UpdaterError>& error);
    void discardStaged();
    void scheduleNextCheck(std::chrono::milliseconds delay);
    // A reply for the driver that runs `answer` while `cycle` is current, and ends the cycle
    // when dropped unanswered.
    template <typename... Args>
    UpdateReply<Args...> reply(quint64 cycle, std::type_identity_t<std::function<void(FeedUpdater&, Args...)>> answer);

    UpdateBundle m_hostBundle;
    UpdateBundle m_applicationBundle;
    UpdateUserDriver& m_userDriver;
    UpdateCycleDelegate* m_delegate;
    UpdaterEnvironment m_environment;
    std::optional<UpdateInstallation> m_installation;
    QByteArray m_publicKey;
    bool m_started = false;
    bool m_automaticallyChecks = true;
    // The build the user chose to skip: not offered again by an automatic check.
    QString m_skippedBuild;
    quint64 m_cycleCount = 0;
    std::optional<Cycle> m_cycle;
    QTimer m_schedule;
};

} // namespace UpdaterKit
