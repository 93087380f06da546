/*
 * Drives an update framework's updater with no windows of its own. It makes the updater lazily
 * through a factory, starts it and forwards the user's check. It also serves as the updater's
 * cycle delegate, answering with the feed address and allowed channels of the followed channel and
 * logging each report. While an update is staged, a check runs a NewerUpdateProbe instead of the
 * updater. A newer build found that way, or a channel switch during a cycle, sets
 * m_pendingSupersedingCheck and answers the driver's held install reply with skip, and
 * didFinishUpdateCycle then replaces the updater and checks again. The probe's completion and the
 * cycle-end report both re-enter the engine, so the objects they come from are released with
 * deleteLater, not destroyed during their own calls.
 */
#include "InlineUpdaterEngine.h"

#include "FeedUpdater.h"
#include "UnifiedLog.h"
#include "UpdateVersionComparator.h"

#include <QPointer>

namespace UpdaterKit {

namespace {

// Every engine message goes through this category, looked up by subsystem and category name on
// each call.
const QLoggingCategory& engineLog()
{
    return Platform::logCategory(QStringLiteral("dev.trevik.UpdaterKit"), QStringLiteral("inline-updater"));
}

// An absent string reads as the literal nil in log lines.
QString orNil(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("nil");
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A transfer failure gives its own description; of the probe's own errors, badServerResponse has
// its text and any other value reads as an invalid signature.
QString probeErrorText(const NewerUpdateProbe::Error& error)
{
    if (const auto* failure = std::get_if<HTTPKit::HTTPFailure>(&error))
        return failure->error.description;
    return std::get<NewerUpdateProbe::ProbeError>(error) == NewerUpdateProbe::ProbeError::badServerResponse
        ? QStringLiteral("bad server response")
        : QStringLiteral("invalid feed signature");
}

} // namespace

// The driver is built from `log` by copy before m_log takes it by move: m_userDriver is declared
// before m_log, so it is initialised first and gets the callback intact. Nothing starts here.
InlineUpdaterEngine::InlineUpdaterEngine(UpdateBundle bundle, std::optional<UpdateChannel> channel, UpdateState& model,
    SilentUpdaterUserDriver::ConfirmInstall confirmInstall,
    SilentUpdaterUserDriver::InstallationStateChanged installationStateChanged, UpdaterLog log,
    UpdaterFactory makeUpdater, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_userDriver(std::make_unique<SilentUpdaterUserDriver>(
          model, log, std::move(confirmInstall), std::move(installationStateChanged)))
    , m_bundle(std::move(bundle))
    , m_log(std::move(log))
    , m_channel(channel)
    , m_makeUpdater(std::move(makeUpdater))
{
    // With no factory, the default makes a FeedUpdater with the bundle for both of its first two
    // arguments, the silent driver, and this engine as delegate.
    if (!m_makeUpdater)
        m_makeUpdater = [](const UpdateBundle& bundle, UpdateUserDriver& driver, UpdateCycleDelegate& delegate) {
            return std::make_unique<FeedUpdater>(bundle, bundle, driver, &delegate);
        };
}

// The updater goes before the driver it talks to.
InlineUpdaterEngine::~InlineUpdaterEngine()
{
    // The probe goes first; its destructor cancels it, so no outcome can reach an engine being
    // torn down.
    m_newerUpdateProbe.reset();
    m_updater.reset();
}

// QtDebugMsg and QtCriticalMsg map to debug and critical; any other type, QtInfoMsg included, logs
// as info. warn therefore shows as critical in the unified log but as warn in the host log.
void InlineUpdaterEngine::log(QtMsgType unifiedLevel, UpdaterLogLevel level, const QString& message) const
{
    const QLoggingCategory& category = engineLog();
    switch (unifiedLevel) {
    case QtDebugMsg:
        qCDebug(category).noquote() << message;
        break;
    case QtCriticalMsg:
        qCCritical(category).noquote() << message;
        break;
    default:
        qCInfo(category).noquote() << message;
        break;
    }
    if (m_log)
        m_log(level, message);
}

// Made once and then reused; the driver and this engine go in by reference, so both must outlive
// the updater, which the destructor's reset order keeps.
Updater& InlineUpdaterEngine::updater()
{
    if (!m_updater)
        m_updater = m_makeUpdater(m_bundle, *m_userDriver, *this);
    return *m_updater;
}

// A failed start leaves m_isActive as it was and shows no alert. `channel` only feeds the log
// line; the followed channel stays m_channel.
void InlineUpdaterEngine::startUpdater(std::optional<UpdateChannel> channel)
{
    Updater& current = updater();
    if (const std::optional<UpdaterError> error = current.start()) {
        warn(QStringLiteral("updater framework failed to start (%1); no alert shown").arg(error->description()));
    } else {
        m_isActive = true;
        const std::optional<QUrl> feed = current.feedURL();
        // The first arg() fills %1 to %3 with strings, the next fills %4 with the interval in
        // seconds, and the last fills %5 with the download flag.
        info(QStringLiteral("updater framework started: feed %1, channel %2, automatic checks %3, interval %4 s, "
                            "automatic downloads %5")
                 .arg(feed ? feed->toString(QUrl::FullyEncoded) : QStringLiteral("nil"),
                     channel ? toString(*channel) : QStringLiteral("nil"),
                     boolText(current.automaticallyChecksForUpdates()))
                 .arg(current.updateCheckInterval().count())
                 .arg(boolText(current.automaticallyDownloadsUpdates())));
    }
    // Reported after every attempt, failed or not, with the current activity flag.
    if (m_updaterChanged)
        m_updaterChanged(current, m_isActive);
}

void InlineUpdaterEngine::selectChannel(UpdateChannel channel)
{
    // Reselecting the followed channel changes nothing and keeps any probe running.
    if (m_channel == channel)
        return;
    m_channel = channel;
    // A running probe was asked about the old channel's feed, so it is dropped; its destructor
    // cancels it and its outcome never arrives.
    m_newerUpdateProbe.reset();
    // While inactive only the channel is recorded; no check is made.
    if (!m_isActive)
        return;
    // An idle updater is rebuilt at once on the new channel and checks immediately.
    if (updater().canCheckForUpdates()) {
        rebuildUpdaterForSupersedingCheck();
        return;
    }
    // A cycle is running, so the check waits for didFinishUpdateCycle; a held install reply is
    // answered with skip so the cycle waiting on it can go on.
    m_pendingSupersedingCheck = true;
    skipHeldInstallReply();
}

bool InlineUpdaterEngine::skipHeldInstallReply()
{
    if (!m_userDriver->hasPendingInstallReply())
        return false;
    // The reply is taken out of the driver before it is answered.
    UpdateReply<UpdateChoice> reply = m_userDriver->takePendingInstallReply();
    reply(UpdateChoice::skip);
    return true;
}

void InlineUpdaterEngine::rebuildUpdaterForSupersedingCheck()
{
    // Without a channel the current updater is kept and no check is made.
    if (!m_channel)
        return;
    info(QStringLiteral("rebuilding the updater framework's updater for the superseding check"));
    // Cleared so that, if the new updater fails to start, user checks are ignored rather than sent
    // to it.
    m_isActive = false;
    // The rebuild usually runs inside the old updater's report that its cycle ended, so the old
    // one is released once it has returned.
    if (m_updater)
        m_updater.release()->deleteLater();
    // A fresh updater gets the same driver and delegate, is started on the followed channel and
    // checks only if it started.
    m_updater = m_makeUpdater(m_bundle, *m_userDriver, *this);
    startUpdater(m_channel);
    if (m_isActive)
        m_updater->checkForUpdates();
}

// A staged update is probed separately, not through the updater, so the cycle holding the install
// reply is left as it is.
void InlineUpdaterEngine::checkForUpdates()
{
    if (!m_isActive) {
        info(QStringLiteral("Check for Updates ignored: the updater framework is inactive (no channel configured)"));
        return;
    }
    if (std::holds_alternative<UpdateState::ReadyToInstall>(m_model.phase())) {
        checkForNewerUpdateWhileStaged(m_model);
        return;
    }
    if (updater().canCheckForUpdates()) {
        info(QStringLiteral("user invoked Check for Updates; asking the updater framework"));
        updater().checkForUpdates();
        return;
    }
    info(QStringLiteral("Check for Updates ignored: an updater framework cycle is already in progress"));
}

void InlineUpdaterEngine::checkForNewerUpdateWhileStaged(UpdateState& model)
{
    // Only one probe or superseding check runs at a time; a second click while one is pending is
    // dropped.
    if (m_newerUpdateProbe || m_pendingSupersedingCheck) {
        info(QStringLiteral("Check for Updates ignored: a newer-build probe or a superseding check is in flight"));
        return;
    }
    if (!m_channel) {
        info(QStringLiteral("Check for Updates ignored: no channel configured"));
        return;
    }
    const std::optional<QUrl> feed = updater().feedURL();
    if (!feed) {
        warn(QStringLiteral("Check for Updates failed: the updater framework has no feed address configured"));
        return;
    }
    // Captured now and passed to the completion, so the outcome is judged against the build staged
    // when the check began.
    const std::optional<QString> staged = m_userDriver->stagedUpdateBuildVersion();
    info(QStringLiteral("user asked for an update check with build %1 staged; probing the feed for a newer one")
             .arg(staged.value_or(QStringLiteral("unknown"))));
    // If the engine is destroyed before the outcome arrives, the QPointer is null and the
    // completion does nothing.
    const QPointer<InlineUpdaterEngine> engine(this);
    m_newerUpdateProbe = std::make_unique<NewerUpdateProbe>(*feed, UpdaterKit::allowedChannels(*m_channel), m_bundle,
        [engine, staged, model = &model](const NewerUpdateProbe::Outcome& outcome) {
            if (!engine)
                return;
            // Kept alive until this completion returns: the probe is the one calling it.
            std::unique_ptr<NewerUpdateProbe> finished = std::move(engine->m_newerUpdateProbe);
            engine->handleNewerUpdateProbeOutcome(outcome, staged, *model);
            if (finished)
                finished.release()->deleteLater();
        });
    // Returns at once; the outcome comes later on the GUI thread through the completion above.
    m_newerUpdateProbe->start();
}

void InlineUpdaterEngine::handleNewerUpdateProbeOutcome(
    const NewerUpdateProbe::Outcome& outcome, const std::optional<QString>& stagedBuildVersion, UpdateState& model)
{
    const QString staged = stagedBuildVersion.value_or(QStringLiteral("unknown"));
    // The staged update may have been installed, dismissed or replaced while the probe ran, and
    // then the result no longer applies.
    if (!std::holds_alternative<UpdateState::ReadyToInstall>(model.phase())) {
        info(QStringLiteral("newer-build probe finished but no update is staged any more; ignoring it"));
        return;
    }
    if (m_pendingSupersedingCheck) {
        info(QStringLiteral("newer-build probe finished while a superseding check is already in flight; ignoring it"));
        return;
    }
    if (const auto* found = std::get_if<NewerUpdateProbe::Found>(&outcome)) {
        // An unknown or empty staged build counts as superseded by any probed build.
        if (probedUpdateSupersedesStaged(stagedBuildVersion, found->buildVersion)) {
            info(QStringLiteral("feed offers %1 (build %2), newer than staged build %3; discarding the staged "
                                "download and checking again")
                     .arg(found->displayVersion, found->buildVersion, staged));
            // Set before the held reply is answered, so that when the updater reports its cycle
            // finished, didFinishUpdateCycle rebuilds and checks again.
            m_pendingSupersedingCheck = true;
            if (!skipHeldInstallReply()) {
                // With no reply held, nothing would end the waiting cycle, so the flag is cleared
                // and the staged update is kept.
                m_pendingSupersedingCheck = false;
                warn(QStringLiteral("cannot discard the staged update for the superseding check: no install reply "
                                    "is held"));
            }
            return;
        }
    } else if (const auto* failed = std::get_if<NewerUpdateProbe::Failed>(&outcome)) {
        warn(QStringLiteral("newer-build probe failed (%1); the staged update stays ready to install")
                 .arg(probeErrorText(failed->error)));
        return;
    }
    // Reached for NoUpdateFound and for a Found build that is not newer than the staged one.
    info(QStringLiteral("feed has nothing newer than staged build %1; it stays ready to install").arg(staged));
}

bool InlineUpdaterEngine::probedUpdateSupersedesStaged(
    const std::optional<QString>& stagedBuildVersion, const QString& probedBuildVersion)
{
    if (!stagedBuildVersion || stagedBuildVersion->isEmpty())
        return true;
    return UpdateVersionComparator::compare(*stagedBuildVersion, probedBuildVersion) < 0;
}

std::optional<QString> InlineUpdaterEngine::feedURLString()
{
    // The updater gets no feed address while no channel is followed.
    if (!m_channel)
        return std::nullopt;
    return channelFeedURLString(m_bundle, *m_channel);
}

QSet<QString> InlineUpdaterEngine::allowedChannels()
{
    // With no channel the updater is given an empty set.
    if (!m_channel)
        return {};
    return UpdaterKit::allowedChannels(*m_channel);
}

bool InlineUpdaterEngine::mayPerformUpdateCheck(UpdateCheckKind kind)
{
    // Every check kind is allowed; the decision is only logged at debug level.
    log(QtDebugMsg, UpdaterLogLevel::debug,
        QStringLiteral("updater framework may check for updates (kind %1): allowed").arg(static_cast<int>(kind)));
    return true;
}

// These reports, through didAbortWithError, only log and leave the engine's state unchanged.
void InlineUpdaterEngine::didFinishLoadingFeed(const UpdateFeed& feed)
{
    info(QStringLiteral("updater framework loaded the feed: %1 items").arg(feed.items.size()));
}

void InlineUpdaterEngine::didFindValidUpdate(const UpdateItem& item)
{
    info(QStringLiteral("updater framework found %1 (build %2, channel %3)")
             .arg(item.displayVersion, item.buildVersion, item.channel.value_or(QStringLiteral("default"))));
}

void InlineUpdaterEngine::didNotFindUpdate(const UpdaterError& error)
{
    // An absent reason is printed as nil.
    info(QStringLiteral("updater framework found no update: reason %1, user initiated %2, %3")
             .arg(error.reason() ? QString::number(*error.reason()) : QStringLiteral("nil"),
                 boolText(error.isUserInitiated()), error.localizedDescription()));
}

void InlineUpdaterEngine::willDownloadUpdate(const UpdateItem& item, const QUrl&)
{
    // The item's file address is optional; without one the log shows nil.
    info(QStringLiteral("updater framework will download %1 from %2")
             .arg(item.displayVersion,
                 orNil(item.fileURL ? std::optional(item.fileURL->toString(QUrl::FullyEncoded)) : std::nullopt)));
}

void InlineUpdaterEngine::didDownloadUpdate(const UpdateItem& item)
{
    info(QStringLiteral("updater framework downloaded %1").arg(item.displayVersion));
}

void InlineUpdaterEngine::failedToDownloadUpdate(const UpdateItem& item, const UpdaterError& error)
{
    warn(QStringLiteral("updater framework failed to download %1: %2").arg(item.displayVersion, error.description()));
}

void InlineUpdaterEngine::userDidCancelDownload()
{
    info(QStringLiteral("updater framework: the user cancelled the download"));
}

void InlineUpdaterEngine::willExtractUpdate(const UpdateItem& item)
{
    info(QStringLiteral("updater framework will extract %1").arg(item.displayVersion));
}

void InlineUpdaterEngine::didExtractUpdate(const UpdateItem& item)
{
    info(QStringLiteral("updater framework extracted %1").arg(item.displayVersion));
}

void InlineUpdaterEngine::willInstallUpdate(const UpdateItem& item)
{
    info(QStringLiteral("updater framework will install %1").arg(item.displayVersion));
}

void InlineUpdaterEngine::willRelaunchApplication()
{
    info(QStringLiteral("updater framework will relaunch the application"));
}

void InlineUpdaterEngine::willScheduleUpdateCheck(double delay)
{
    log(QtDebugMsg, UpdaterLogLevel::debug, QStringLiteral("updater framework will check again in %1 s").arg(delay));
}

void InlineUpdaterEngine::willNotScheduleUpdateCheck()
{
    log(QtDebugMsg, UpdaterLogLevel::debug, QStringLiteral("updater framework will not schedule update checks"));
}

void InlineUpdaterEngine::didAbortWithError(const UpdaterError& error)
{
    // The no-update-found code ends a cycle normally, so it is logged at debug level rather than
    // as a warning.
    if (error.code() == UpdaterError::noUpdateFoundCode) {
        log(QtDebugMsg, UpdaterLogLevel::debug, QStringLiteral("updater framework cycle ended: no update available"));
        return;
    }
    warn(QStringLiteral("updater framework aborted: %1").arg(error.description()));
}

void InlineUpdaterEngine::didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdaterError>& error)
{
    info(QStringLiteral("updater framework finished an update cycle (kind %1%2)")
             .arg(static_cast<int>(kind))
             .arg(error ? QStringLiteral(", error ") + error->description() : QString()));
    // The deferred superseding check runs here. The flag is cleared before the rebuild, so the new
    // updater's own cycle end does not trigger another one.
    if (!m_pendingSupersedingCheck)
        return;
    m_pendingSupersedingCheck = false;
    rebuildUpdaterForSupersedingCheck();
}

} // namespace UpdaterKit
