/*
 * Brings the worker up once consent holds. It loads the cached configuration, obtains the install
 * id, stores an identity update, opens the event journal and a session, journals the previous
 * launch's crash report, starts capture on the GUI thread, records lifecycle events, and then
 * drains. Sessions restart on demand or when a return to the foreground finds the old one expired.
 * Turning consent on reruns start with a fresh session tracker; turning it off erases the journal,
 * cache, install id and identity store, and queues a revoking identity update. m_onInstallID
 * receives the install id on success and nullopt on each path that gives up or withdraws it.
 */
#include "MainThread.h"
#include "OneShotContinuation.h"
#include "ProcessStart.h"
#include "UUIDv7.h"
#include "Worker.h"

#include <QDir>

namespace SkerrowKit {

namespace {

// The largest minidump a previous launch's report may carry.
constexpr std::int64_t maxMinidumpBytes = 16 * 1024 * 1024;

// Runs `work` on the GUI thread and waits for it. The wait ends even when the work never runs
// (the application object is gone, or its queue is dropped at exit): the continuation resumes
// when its last copy is destroyed.
void runOnMainThreadAndWait(std::function<void()> work)
{
    OneShotContinuation<> done;
    QFuture<void> finished = done.future();
    // The work and the continuation are moved into the posted lambda, so only the future stays
    // behind for the wait.
    Platform::runOnMainThread([work = std::move(work), done = std::move(done)] {
        work();
        done.resume();
    });
    finished.waitForFinished();
}

} // namespace

// A new tracker beginning at `at`, with the configured session timeout.
SessionTracker Worker::freshSessions(const QDateTime& at) const
{
    return SessionTracker(at, m_configuration.sessionTimeout);
}

void Worker::start()
{
    // Pending identity updates go out before the consent check, so revocations queued earlier are
    // still attempted while consent is off.
    sendPendingIdentities();
    // The cached configuration reaches the front state even when start stops at the consent gate.
    m_config = m_configCache.load();
    m_front->withValues([&](FrontState::Values& values) { values.config = m_config; });

    if (!consentGateHolds()) {
        m_onInstallID(std::nullopt);
        m_crashReporting->discardPrevious(m_configuration.directory, m_launchAnalysis);
        return;
    }
    IdentityStore::InstallID install;
    // If the id cannot be loaded, start stops with no queue, and every later record call returns
    // at its !m_queue check.
    try {
        install = m_identity.loadOrCreateInstallID();
    } catch (const std::exception&) {
        m_onInstallID(std::nullopt);
        return;
    }
    m_installID = install.id;
    rememberAccount();
    // The identifiers are rebuilt from the current policy with an empty advertising id before
    // persistIdentity, which needs m_installID set just above.
    const CollectionPolicy policy = m_front->withValues([](const FrontState::Values& values) { return values.policy; });
    *m_identifiers.mutable_consent() = policy.proto();
    m_identifiers.set_advertising_id("");
    persistIdentity();
    m_onInstallID(m_installID);

    try {
        // The journal lives in the queue subfolder of the configured directory, capped by size and
        // by age in milliseconds.
        m_queue = std::make_unique<EventQueue>(QDir(m_configuration.directory).filePath(QStringLiteral("queue")),
            m_configuration.journalCapBytes,
            std::chrono::duration_cast<std::chrono::milliseconds>(m_configuration.journalMaxAge));
    } catch (const std::exception&) {
        m_onInstallID(std::nullopt);
        return;
    }
    // What earlier launches left is capped before the new session's file exists; the losses
    // become the new session's first events.
    const std::vector<EventQueue::Drop> earlierDrops = m_queue->enforceCaps(m_clock->now());
    // If the session cannot open, the install id is withdrawn and the earlier drops go unreported.
    try {
        openSession(*m_queue);
    } catch (const std::exception&) {
        m_onInstallID(std::nullopt);
        return;
    }
    // The drops are reported only now, so they land in the newly opened session.
    reportDrops(earlierDrops);

    // The previous launch's report is taken at most once per process; turning consent off also
    // sets the flag, so a later consent-on does not journal it.
    if (!m_consumedLaunchAnalysis) {
        const QDateTime now = m_clock->now();
        const std::optional<skerrow::v1::CrashReport> previous = m_crashReporting->previousLaunchReport(
            m_launchAnalysis, UUIDv7Kit::UUIDv7::text(UUIDv7Kit::UUIDv7::make(now)), now, m_configuration.bundlePath,
            maxMinidumpBytes);
        if (previous)
            journal(*previous);
    }
    // The previous launch's data is discarded whether or not a report was produced.
    m_crashReporting->discardPrevious(m_configuration.directory, m_launchAnalysis);
    m_consumedLaunchAnalysis = true;

    startCaptureOnMainThread();

    // app.install is recorded only when the id was created in this call.
    if (install.created)
        record(QStringLiteral("app.install"), {}, QString(), m_clock->now());
    // For version 2.3 and build 45 the stamp reads "2.3 (45)". app.update needs a stored stamp
    // that differs, so a first launch records none.
    const QString stamp = m_configuration.appVersion + QStringLiteral(" (") + m_configuration.build + QLatin1Char(')');
    const std::optional<QString> stored = m_identity.storedVersion();
    if (stored && *stored != stamp)
        record(QStringLiteral("app.update"), {}, QString(), m_clock->now());
    m_identity.storeVersion(stamp);
    {
        const QDateTime now = m_clock->now();
        // The time is read once, so the event time and the launch duration agree.
        record(QStringLiteral("app.launch"),
            { { QStringLiteral("kind"), QStringLiteral("cold") },
                { QStringLiteral("duration_ms"), ProcessStart::millisecondsSinceStart(now) } },
            QString(), now);
    }
    record(QStringLiteral("app.session_start"), {}, QString(), m_clock->now());
    if (m_launchAnalysis.classification() == ExitClassification::backgroundReclaim)
        m_front->breadcrumb(QStringLiteral("app.background_reclaim"));
    // The kill switch of the cached configuration runs after the lifecycle events, which its queue
    // clearing then removes with everything else.
    if (m_config.killSwitchApplies(m_configuration.appVersion))
        applyKillSwitch();
    drain(DrainReason::immediate);
}

// Without a continuation channel, capture is never started.
void Worker::startCaptureOnMainThread()
{
    if (!m_continuation)
        return;
    // Copies, so that the GUI thread reads nothing of the worker's own state.
    runOnMainThreadAndWait([front = m_front, configuration = m_configuration, device = m_device,
                               generation = m_consentGeneration, channel = m_continuation] {
        front->withValues([&](FrontState::Values& values) {
            front->startCapture(values, configuration, device, generation, channel);
        });
    });
}

void Worker::openSession(EventQueue& queue)
{
    if (!m_installID)
        return;
    const Session& session = m_sessions.current;
    // The sampling decision is made once per session, when it opens, with the rate in force then.
    m_sampledIn = sampled(session.id, m_config.eventSampleRate);
    ClientEnvelope envelope;
    envelope.platform = thisPlatform;
    envelope.appVersion = m_configuration.appVersion;
    envelope.build = m_configuration.build;
    envelope.installID = *m_installID;
    envelope.sessionID = session.id;
    envelope.device = m_device;
    if (m_account.payload) {
        envelope.userID = m_account.payload->id;
        envelope.testAccount = m_account.payload->isTest;
    }
    // Only the consent signals enter the journal; the identifiers travel in identity updates.
    *envelope.identifiers.mutable_consent() = m_identifiers.consent();
    // The queue is opened here; if this throws, the front state is not told of the session change.
    queue.open(session.id, envelope);
    m_front->sessionChanged(session.id, m_account.payload);
}

void Worker::recordSessionEnd(const Session& session, const QDateTime& at)
{
    record(QStringLiteral("app.session_end"),
        { { QStringLiteral("duration_ms"), session.durationMilliseconds(at) },
            { QStringLiteral("event_count"), session.eventCount } },
        frontScreen(), at);
}

// Without a journal, the tracker is simply replaced, with no end or start events.
void Worker::restartSession(const QDateTime& at)
{
    if (!m_queue) {
        m_sessions = freshSessions(at);
        return;
    }
    const Session ending = m_sessions.current;
    // The end is recorded before the new session starts, so it is counted in and journaled with
    // the old session.
    recordSessionEnd(ending, at);
    m_sessions.startSession(at);
    // If the session fails to open, the failure is swallowed and session_start is still recorded.
    try {
        openSession(*m_queue);
    } catch (const std::exception&) {
        // Events are dropped by the journal until a later session opens.
    }
    record(QStringLiteral("app.session_start"), {}, QString(), at);
}

void Worker::foreground(const QDateTime& at)
{
    // Expiry is decided before the background mark is cleared; an unexpired return keeps the
    // current session and records nothing.
    const bool expired = m_sessions.expiredAt(at);
    m_sessions.backgroundedAt.reset();
    if (expired && m_queue) {
        // The old session's end is counted in and journaled with the old session.
        const Session ending = m_sessions.current;
        recordSessionEnd(ending, at);
        m_sessions.startSession(at);
        try {
            openSession(*m_queue);
        } catch (const std::exception&) {
        }
        // A warm launch reports a duration of 0.
        record(QStringLiteral("app.launch"),
            { { QStringLiteral("kind"), QStringLiteral("warm") }, { QStringLiteral("duration_ms"), 0 } }, QString(),
            at);
        record(QStringLiteral("app.session_start"), {}, QString(), at);
        drain(DrainReason::foreground);
    }
    // The configuration may refresh on every return to the foreground, expired or not.
    refreshConfigIfNeeded();
}

void Worker::setConsent(bool consent, std::int64_t generation, const QDateTime& at)
{
    // A repeated value changes nothing, not even the stored generation.
    if (consent == m_consent)
        return;
    m_consent = consent;
    m_consentGeneration = generation;
    // Back-off, the retry time and the batcher start over on every real change of consent.
    m_backoff.attempt = 0;
    m_retryAt.reset();
    m_batcher.reset();

    if (consent) {
        // On consent-on, fresh sessions and a cleared marker come before start, which opens the
        // first session from that tracker.
        m_sessions = freshSessions(at);
        m_identity.clearConsentMarker();
        start();
        return;
    }

    cancelTimer();
    m_consumedLaunchAnalysis = true;
    // The journal is cleared on disk before the queue object is released.
    if (m_queue) {
        m_queue->clearAll();
        m_queue.reset();
    }
    m_configCache.clear();
    m_installID.reset();
    m_onInstallID(std::nullopt);
    if (std::optional<skerrow::v1::Client> latest = m_privacyOutbox.latestClient()) {
        const CollectionPolicy policy
            = m_front->withValues([](const FrontState::Values& values) { return values.policy; });
        skerrow::v1::Consent revoked = policy.proto();
        revoked.set_ad_user_data(false);
        revoked.set_ad_personalization(false);
        latest->clear_identifiers();
        *latest->mutable_identifiers()->mutable_consent() = revoked;
        m_privacyOutbox.store(*latest);
    }
    m_front->sessionChanged(QString(), std::nullopt);
    // An identified account survives; any other account becomes remembered with no payload.
    if (m_account.source != Account::Source::identified)
        m_account = Account { Account::Source::remembered, std::nullopt };
    m_identifiers = skerrow::v1::Identifiers();
    try {
        // Erase errors are ignored, so the revocation below is still attempted.
        m_identity.eraseEverything(true);
    } catch (const std::exception&) {
    }
    sendPendingIdentities();
}

} // namespace SkerrowKit
