/*
 * Keeps one app's account state and moves it through first launch, refresh, each sign-in route,
 * sign-out and account deletion: a phase (loading, signed out or signed in), the keychain session
 * whose token the backend calls use, a cached snapshot of the account, the sign-in methods and the
 * list of apps. start reads the keychain first, off the GUI thread when a store says it may wait,
 * and chooses the first phase; refresh then matches the session in memory to the keychain, tries a
 * synced credential when there is no session, and asks the service for a fresh snapshot. Every
 * sign-in ends in signedIn, and the ways out end in revoked and ended or in forgetLocally. Steps
 * that write the session store hold a lease from lock(), which HeldLease gives back, and after an
 * await the code checks holdsToken so that a late answer for a replaced session changes nothing.
 * The setters emit their signals only when the value differs.
 */
#include "Halcyra.h"

#include "Fido2SecurityKey.h"
#include "HalcyraCrypto.h"
#include "HalcyraError.h"
#include "HalcyraInternals.h"
#include "HalcyraLinks.h"
#include "HTTPBackend.h"
#include "KeychainSessionStore.h"
#include "KeychainSyncedCredentialStore.h"
#include "SystemAppOpener.h"
#include "SystemPasskeys.h"

#include "Cancellation.h"
#include "SerialQueue.h"
#include "UnifiedLog.h"

#include <QTimer>

#include <QCoro/QCoroFuture>

#include <nlohmann/json.hpp>

namespace HalcyraKit {

// The cache key holding the JSON snapshot that apply writes, cachedSnapshot reads and
// forgetLocally removes; it holds one snapshot at a time, and the reader checks that its account
// matches the one asked for.
const QString Halcyra::snapshotKey = QStringLiteral("halcyra.snapshot");

namespace {

using HalcyraInternals::deviceName;
using HalcyraInternals::RunningTask;
using HalcyraInternals::sessionLog;

QString describe(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Two absent sessions count as the same and one absent one does not; otherwise only the tokens are
// compared, so the same account under a newly issued token counts as a change.
bool sameToken(const std::optional<StoredSession>& one, const std::optional<StoredSession>& other)
{
    if (!one || !other)
        return !one && !other;
    return one->token == other->token;
}

// Lets adopt tell whether a new session belongs to another account, which decides whether the app
// list is cleared.
std::optional<QUuid> accountID(const std::optional<StoredSession>& session)
{
    return session ? std::optional(session->account.id) : std::nullopt;
}

// Gives the session lock back when the steps that hold it end, however they end.
class HeldLease {
public:
    // Takes a lease already obtained with co_await lock(); the destructor unlocks it on any exit
    // from the scope, including an exception thrown by a store call.
    HeldLease(HalcyraSessionStoring& sessions, HalcyraSessionLease lease)
        : m_sessions(sessions)
        , m_lease(std::move(lease))
    {
    }
    ~HeldLease() { m_sessions.unlock(m_lease); }
    // Copying is deleted because each copy's destructor would unlock the same lease again.
    HeldLease(const HeldLease&) = delete;
    HeldLease& operator=(const HeldLease&) = delete;

private:
    HalcyraSessionStoring& m_sessions;
    HalcyraSessionLease m_lease;
};

// What start decides the first state on, and whether the keychain answered the questions.
struct KeychainStart {
    std::optional<StoredSession> session;
    // No session and no signed-out marker, but a synced credential that may still sign in.
    bool syncedCandidate = false;
    // False when either store reports it did not answer; followKeychain then keeps the current
    // state and schedules a retry instead of deciding.
    bool answered = true;
};

// The synced store is read only when there is no session, and not at all when the signed-out
// marker is set, since the marker is checked first. answers() is asked after the loads, so it
// reflects those reads.
KeychainStart readKeychainStart(const HalcyraSessionStoring& sessions, const HalcyraSyncedCredentialStoring& synced)
{
    KeychainStart read;
    read.session = sessions.load();
    if (!read.session)
        read.syncedCandidate = !sessions.isMarkedSignedOut() && synced.load().has_value();
    read.answered = sessions.answers() && synced.answers();
    return read;
}

// Keychain reads that may wait on a keyring service run here, away from the GUI thread.
Platform::SerialQueue& keychainQueue()
{
    // A function-local static, so every Halcyra instance shares this one named queue, built on
    // first use.
    static Platform::SerialQueue queue(
        QStringLiteral("com.vexlo.halcyra.keychain"), 1, Platform::SerialQueue::Finish::withApplication);
    return queue;
}

// Set at most once, before the first make(), by the test library that has a fixture world.
Halcyra::FixtureWorldFactory& fixtureWorldFactory()
{
    // Empty until registerFixtureWorld fills it; make tests it before use and falls back to the
    // real services when it is empty.
    static Halcyra::FixtureWorldFactory factory;
    return factory;
}

} // namespace

// Replaces any earlier factory; make consults it only when overrides are honoured and
// TREVIK_UI_TEST_MODE is exactly "1".
void Halcyra::registerFixtureWorld(FixtureWorldFactory factory)
{
    fixtureWorldFactory() = std::move(factory);
}

// Nothing is read here; start must be called before the state moves past its initial phase. The
// retry timer is parented to this object, so it is deleted with it.
Halcyra::Halcyra(HalcyraConfiguration configuration, std::shared_ptr<HalcyraBackend> backend,
    std::shared_ptr<HalcyraSessionStoring> sessions, std::shared_ptr<HalcyraSyncedCredentialStoring> synced,
    std::shared_ptr<PasskeyAuthenticating> passkeys, std::shared_ptr<HalcyraAppOpening> opener,
    Platform::UserDefaults cache, QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_backend(std::move(backend))
    , m_sessions(std::move(sessions))
    , m_synced(std::move(synced))
    , m_passkeys(std::move(passkeys))
    , m_opener(std::move(opener))
    , m_cache(std::move(cache))
    , m_keychainRetry(new QTimer(this))
{
    m_keychainRetry->setSingleShot(true);
    m_keychainRetry->setInterval(keychainRetryInterval);
    // Each timeout runs followKeychain once again; the timer is single-shot, and
    // keychainDidNotAnswer is what restarts it.
    connect(m_keychainRetry, &QTimer::timeout, this, [this] { followKeychain(); });
}

Halcyra::~Halcyra() = default;

// setIdentify runs before start so that the report made once the first state is decided can reach
// the diagnostics hook.
std::unique_ptr<Halcyra> Halcyra::launch(const QString& appID, std::optional<HalcyraDistribution> distribution,
    const QProcessEnvironment& environment, std::shared_ptr<PasskeyPresenter> presenter,
    DiagnosticsIdentify diagnostics)
{
    std::unique_ptr<Halcyra> halcyra
        = make(appID, distribution, environment, HalcyraConfiguration::honorsLaunchOverrides, std::move(presenter));
    halcyra->setIdentify(identifyHook(std::move(diagnostics)));
    halcyra->start();
    return halcyra;
}

// In interface-test mode with a registered factory the fixture world replaces the whole stack;
// otherwise the HTTP backend, keychain stores, system passkeys and app opener are built from the
// one configuration.
std::unique_ptr<Halcyra> Halcyra::make(const QString& appID, std::optional<HalcyraDistribution> distribution,
    const QProcessEnvironment& environment, bool overrides, std::shared_ptr<PasskeyPresenter> presenter)
{
    HalcyraConfiguration configuration = HalcyraConfiguration::app(appID, distribution, environment, overrides);
    if (overrides && environment.value(QStringLiteral("TREVIK_UI_TEST_MODE")) == QStringLiteral("1")) {
        const FixtureWorldFactory& factory = fixtureWorldFactory();
        if (factory)
            return factory(std::move(configuration), environment);
        // Logs and falls through to the real services, so the run goes on against the configured
        // base URL.
        qCCritical(sessionLog(), "The interface-test mode was asked for, but this program has no fixture world");
    }
    auto backend = std::make_shared<HTTPBackend>(configuration.baseURL,
        HTTPBackend::ephemeralSession(
            configuration.baseURL, HTTPBackend::Limits { std::chrono::seconds(20), std::chrono::seconds(30) }));
    auto sessions = std::make_shared<KeychainSessionStore>(configuration.keychainAccessGroup);
    auto synced = std::make_shared<KeychainSyncedCredentialStore>(configuration.keychainAccessGroup);
    auto passkeys = std::make_shared<SystemPasskeys>(
        configuration.passkeyRelyingParty, std::make_shared<Fido2SecurityKey>(), std::move(presenter));
    return std::make_unique<Halcyra>(std::move(configuration), std::move(backend), std::move(sessions),
        std::move(synced), std::move(passkeys), std::make_shared<SystemAppOpener>(),
        Platform::UserDefaults::standard());
}

// Turns the account into a DiagnosticsAccount whose id is a lowercased UUID without braces. The
// hook returns false when no diagnostics callback exists, which keeps reportAccount from recording
// the identity as reported.
Halcyra::IdentifyHook Halcyra::identifyHook(DiagnosticsIdentify diagnostics)
{
    return [diagnostics = std::move(diagnostics)](const std::optional<HalcyraAccount>& account) {
        if (!diagnostics)
            return false;
        std::optional<DiagnosticsAccount> reported;
        if (account)
            reported = DiagnosticsAccount { account->id.toString(QUuid::WithoutBraces).toLower(), account->test };
        return diagnostics(reported);
    };
}

// Marks the first read as pending, so that only the first answered read sets the initial phase.
void Halcyra::start()
{
    m_keychainPending = true;
    followKeychain();
}

// The m_keychainReading guard stops a timer retry or a refresh from starting a second read while
// one is in flight. When a read is unanswered the state stays as it is and the retry timer runs.
// The first answered read sets the session and the phase, which is loading when only a synced
// credential may sign in because refresh is about to try it. Every answered read then ends in
// refresh.
QCoro::Task<> Halcyra::followKeychain()
{
    if (m_keychainReading)
        co_return;
    RunningTask running(m_runningTasks);
    m_keychainReading = true;
    KeychainStart read;
    // The stores are captured as shared pointers, so they stay alive while the queue runs the
    // read, even if this object is gone.
    if (m_sessions->mayWait() || m_synced->mayWait()) {
        QFuture<KeychainStart> reading = keychainQueue().run(
            [sessions = m_sessions, synced = m_synced] { return readKeychainStart(*sessions, *synced); });
        read = co_await reading;
    } else {
        read = readKeychainStart(*m_sessions, *m_synced);
    }
    m_keychainReading = false;
    if (!read.answered) {
        keychainDidNotAnswer();
        co_return;
    }
    m_keychainRetry->stop();
    setKeychainUnresponsive(false);
    // std::exchange clears the flag as it is read, so later reads skip this block. take and
    // forgetLocally also clear it, so a slow first read never undoes a state already decided.
    if (std::exchange(m_keychainPending, false)) {
        setSession(read.session);
        if (!m_session) {
            setPhase(read.syncedCandidate ? Phase::loading : Phase::signedOut);
        } else {
            setSnapshot(cachedSnapshot(m_session->account.id));
            setPhase(Phase::signedIn);
        }
        reportAccount();
    }
    QCoro::Task<> refreshing = refresh();
    co_await refreshing;
}

// Warns only on the change to unresponsive. The timer restarts only when it is idle, so repeated
// failures do not keep pushing the retry further out.
void Halcyra::keychainDidNotAnswer()
{
    if (!m_isKeychainUnresponsive)
        qCWarning(sessionLog(), "The keychain did not answer; the account keeps its state until it does");
    setKeychainUnresponsive(true);
    if (!m_keychainRetry->isActive())
        m_keychainRetry->start();
}

// Wraps refresh in a RunningTask, so it counts among m_runningTasks while it runs.
QCoro::Task<> Halcyra::refreshInBackground()
{
    RunningTask running(m_runningTasks);
    QCoro::Task<> refreshing = refresh();
    co_await refreshing;
}

// Empty in any phase but signedIn. The snapshot's account comes before the session's stored copy,
// because apply refreshes the snapshot from the service.
std::optional<HalcyraAccount> Halcyra::account() const
{
    if (m_phase != Phase::signedIn)
        return std::nullopt;
    if (m_snapshot)
        return m_snapshot->account;
    if (m_session)
        return m_session->account;
    return std::nullopt;
}

// accountChanged is emitted as well because account() depends on the phase.
void Halcyra::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
    Q_EMIT accountChanged();
}

// accountChanged is emitted as well because account() reads the snapshot first.
void Halcyra::setSnapshot(std::optional<HalcyraSnapshot> snapshot)
{
    if (m_snapshot == snapshot)
        return;
    m_snapshot = std::move(snapshot);
    Q_EMIT snapshotChanged();
    Q_EMIT accountChanged();
}

void Halcyra::setUnreachable(bool unreachable)
{
    if (m_isUnreachable == unreachable)
        return;
    m_isUnreachable = unreachable;
    Q_EMIT isUnreachableChanged();
}

void Halcyra::setKeychainUnresponsive(bool unresponsive)
{
    if (m_isKeychainUnresponsive == unresponsive)
        return;
    m_isKeychainUnresponsive = unresponsive;
    Q_EMIT isKeychainUnresponsiveChanged();
}

void Halcyra::setSignInMethods(std::optional<HalcyraSignInMethods> methods)
{
    if (m_signInMethods == methods)
        return;
    m_signInMethods = std::move(methods);
    Q_EMIT signInMethodsChanged();
}

void Halcyra::setWorking(bool working)
{
    if (m_isWorking == working)
        return;
    m_isWorking = working;
    Q_EMIT isWorkingChanged();
}

void Halcyra::setEmailSignIn(std::optional<HalcyraEmailSignIn> emailSignIn)
{
    if (m_emailSignIn == emailSignIn)
        return;
    m_emailSignIn = std::move(emailSignIn);
    Q_EMIT emailSignInChanged();
}

void Halcyra::setAppList(std::optional<QList<HalcyraAppInfo>> apps)
{
    if (m_appList == apps)
        return;
    m_appList = std::move(apps);
    Q_EMIT appListChanged();
}

// The backend credentials follow m_session even when nothing changed; only the signals depend on a
// change.
void Halcyra::setSession(std::optional<StoredSession> session)
{
    const bool changed = m_session != session;
    m_session = std::move(session);
    m_credentials.setToken(m_session ? std::optional(m_session->token) : std::nullopt);
    if (!changed)
        return;
    Q_EMIT sessionChanged();
    Q_EMIT accountChanged();
}

// Returns a snapshot only when the cached one is for this account. For example, a cache holding
// account A's snapshot yields nothing when B is asked for, and the entry stays as it is.
std::optional<HalcyraSnapshot> Halcyra::cachedSnapshot(const QUuid& id) const
{
    const QVariant stored = m_cache.value(snapshotKey);
    if (!stored.isValid())
        return std::nullopt;
    try {
        const QByteArray data = stored.toByteArray();
        const HalcyraSnapshot snapshot
            = nlohmann::json::parse(data.constBegin(), data.constEnd()).get<HalcyraSnapshot>();
        if (snapshot.account.id == id)
            return snapshot;
    } catch (const std::exception&) {
        // A value another version or program left there reads as none, and stays.
    }
    return std::nullopt;
}

// m_identified holds an optional identity and is itself optional, so "nothing reported yet"
// differs from "reported signed out", and the first signed-out state still reaches the hook. When
// the hook returns false nothing is recorded, and the next call tries again.
void Halcyra::reportAccount()
{
    const std::optional<HalcyraAccount> current = account();
    const std::optional<Identity> identity
        = current ? std::optional(Identity { current->id, current->test }) : std::nullopt;
    if (m_identified && *m_identified == identity)
        return;
    if (m_identify && m_identify(current))
        m_identified = identity;
}

// The order is: match the keychain, try the synced credential, fetch the snapshot, then settle a
// signed-out state. Each await can change m_session, so later steps check it again.
QCoro::Task<> Halcyra::refresh()
{
    // Nothing is concluded from a keychain that has not answered: the first answer brings a
    // refresh, and after a question it left unanswered it is asked again here.
    if (m_isKeychainUnresponsive) {
        QCoro::Task<> following = followKeychain();
        co_await following;
        co_return;
    }
    // The pending first read calls refresh itself once it answers.
    if (m_keychainPending)
        co_return;
    // The store can differ from memory here when it was changed outside this object since the last
    // read.
    const std::optional<StoredSession> stored = m_sessions->load();
    if (!m_sessions->answers()) {
        keychainDidNotAnswer();
        co_return;
    }
    // A different token in the store is adopted as it is. An empty store means the session was
    // ended elsewhere, so the marker is written first, keeping the synced credential from signing
    // straight back in.
    if (!sameToken(stored, m_session)) {
        if (stored) {
            adopt(stored);
        } else {
            markDeviceSignedOut();
            adopt(std::nullopt);
        }
    }
    if (!m_session) {
        QCoro::Task<> signingIn = signInWithSyncedCredential();
        co_await signingIn;
    }
    if (m_session) {
        // A copy, so the token stays fixed across the request even if m_session is replaced
        // meanwhile.
        const StoredSession session = *m_session;
        setPhase(Phase::signedIn);
        reportAccount();
        std::optional<HalcyraSnapshot> received;
        bool rejected = false;
        bool failed = false;
        try {
            QFuture<HalcyraSnapshot> request = m_backend->snapshot(
                session.token, m_configuration.appID, m_configuration.distribution, std::stop_token {});
            received = co_await request;
        } catch (const HalcyraError& error) {
            // Only unauthorized counts as a rejection; other failures mark the service
            // unreachable, and a cancellation changes nothing.
            rejected = error.code() == HalcyraError::unauthorized().code();
            failed = !rejected;
        } catch (const Platform::CancellationError&) {
        } catch (const std::exception&) {
            failed = true;
        }
        if (received) {
            // A snapshot that arrives after the session was replaced is dropped rather than shown
            // under the new account.
            if (holdsToken(session.token)) {
                apply(*received);
                setUnreachable(false);
                keepSyncedCredential(session);
            }
        } else if (rejected) {
            // The service refused this token, so it is ended locally through the same path as a
            // sign-out done elsewhere.
            QCoro::Task<> revoking = revoked(session.token);
            co_await revoking;
        } else if (failed && holdsToken(session.token)) {
            setUnreachable(true);
        }
    }
    // No session while the keychain is not answering is not taken as signed out; the phase stays
    // and a retry is scheduled.
    if (!m_session && !keychainAnswers()) {
        keychainDidNotAnswer();
        co_return;
    }
    // Signed out: the snapshot is cleared and the sign-in methods are loaded, at most once per run
    // once known.
    if (!m_session) {
        setPhase(Phase::signedOut);
        setSnapshot(std::nullopt);
        reportAccount();
        QCoro::Task<> loading = loadSignInMethods();
        co_await loading;
    }
}

// The app list is cleared only when the account changes, not when the same account's token does.
// The snapshot becomes the cached one for the new account, or none.
void Halcyra::adopt(const std::optional<StoredSession>& stored)
{
    if (accountID(stored) != accountID(m_session))
        setAppList(std::nullopt);
    setSession(stored);
    setSnapshot(stored ? cachedSnapshot(stored->account.id) : std::nullopt);
}

// When the marker cannot be written, the synced credential just read is removed instead, so
// neither a launch nor a refresh can sign in with it again.
void Halcyra::markDeviceSignedOut()
{
    if (m_sessions->markSignedOut(true))
        return;
    if (const std::optional<HalcyraSyncedCredential> credential = m_synced->load()) {
        qCCritical(sessionLog(), "The signed-out marker could not be written; the synced credential goes");
        m_synced->removeIfCredential(credential->credential);
    }
}

// The snapshot is shown first and cached afterwards. An encoding failure only leaves the cache
// behind the screen until the next response.
void Halcyra::apply(const HalcyraSnapshot& snapshot)
{
    setSnapshot(snapshot);
    try {
        const nlohmann::json encoded = snapshot;
        m_cache.setValue(snapshotKey, QByteArray::fromStdString(encoded.dump()));
    } catch (const std::exception&) {
        // Text that cannot be encoded leaves the previous cache; the next response rewrites it.
    }
    reportAccount();
}

// A failure leaves the methods unknown, so every offers* query reads as offered, and the next
// signed-out refresh asks again.
QCoro::Task<> Halcyra::loadSignInMethods()
{
    if (m_signInMethods)
        co_return;
    try {
        QFuture<HalcyraSignInMethods> request = m_backend->signInMethods(m_configuration.clientID, std::stop_token {});
        const HalcyraSignInMethods methods = co_await request;
        setSignInMethods(methods);
    } catch (const std::exception& error) {
        qCCritical(sessionLog(), "The sign-in methods are unknown: %s", qUtf8Printable(describe(error)));
    }
}

// Concurrent callers share one attempt: later callers wait on the stored future instead of sending
// the credential again. runSyncedSignIn is started without being awaited, and its Finish guard
// finishes the promise however it ends. Only the caller that started the attempt clears
// m_syncedSignIn.
QCoro::Task<> Halcyra::signInWithSyncedCredential()
{
    if (m_syncedSignIn) {
        QFuture<void> running = *m_syncedSignIn;
        co_await running;
        co_return;
    }
    if (m_sessions->isMarkedSignedOut())
        co_return;
    const std::optional<HalcyraSyncedCredential> credential = m_synced->load();
    if (!credential)
        co_return;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> finished = done->future();
    m_syncedSignIn = finished;
    runSyncedSignIn(credential->credential, done);
    co_await finished;
    m_syncedSignIn.reset();
}

QCoro::Task<> Halcyra::runSyncedSignIn(QString credential, std::shared_ptr<QPromise<void>> done)
{
    RunningTask running(m_runningTasks);
    // Finishes the shared promise on every exit, including exceptions and early returns, so
    // waiters on m_syncedSignIn never hang.
    struct Finish {
        std::shared_ptr<QPromise<void>> promise;
        ~Finish() { promise->finish(); }
    } finish { done };

    std::optional<HalcyraSignedIn> signedIn;
    bool revokedCredential = false;
    try {
        QFuture<HalcyraSignedIn> request = m_backend->signInWithSyncedCredential(
            credential, m_configuration.clientID, deviceName, std::stop_token {});
        signedIn = co_await request;
    } catch (const HalcyraError& error) {
        // Only this error code removes the stored credential; any other failure keeps it for a
        // later attempt.
        revokedCredential = error.code() == QStringLiteral("synced_credential_revoked");
        if (!revokedCredential)
            qCCritical(sessionLog(), "The synced credential did not sign in: %s", qUtf8Printable(describe(error)));
    } catch (const std::exception& error) {
        qCCritical(sessionLog(), "The synced credential did not sign in: %s", qUtf8Printable(describe(error)));
    }
    if (revokedCredential) {
        m_synced->removeIfCredential(credential);
        co_return;
    }
    if (!signedIn)
        co_return;

    // The service has already issued this session, so each path below that does not take it falls
    // through to signOut.
    const StoredSession stored { signedIn->token, signedIn->account };
    QFuture<HalcyraSessionLease> locking = m_sessions->lock();
    const HalcyraSessionLease lease = co_await locking;
    bool taken = false;
    {
        HeldLease held(*m_sessions, lease);
        // A sign-out that set the marker while the request ran wins: the new session is not saved.
        if (!m_sessions->isMarkedSignedOut()) {
            try {
                if (m_sessions->add(stored)) {
                    // The marker is checked again after add because it may have been set in
                    // between; the session just added is then removed by its token.
                    if (m_sessions->isMarkedSignedOut()) {
                        m_sessions->removeIfToken(stored.token);
                    } else {
                        take(stored);
                        taken = true;
                    }
                } else {
                    // When add reports false, the store's current session is adopted if its token
                    // differs from the one in memory.
                    const std::optional<StoredSession> existing = m_sessions->load();
                    if (existing && !sameToken(existing, m_session))
                        adopt(existing);
                }
            } catch (const std::exception& error) {
                qCCritical(sessionLog(), "The synced sign-in could not be saved: %s", qUtf8Printable(describe(error)));
            }
        }
    }
    if (!taken) {
        // The service would otherwise keep a session no device holds.
        try {
            QFuture<void> signingOut = m_backend->signOut(stored.token, std::stop_token {});
            co_await signingOut;
        } catch (const std::exception&) {
        }
    }
}

// Takes a session in memory at once, with a snapshot built from the stored account only until
// refresh brings the full one. The app list is cleared when the account changes.
void Halcyra::take(const StoredSession& stored)
{
    // The state is decided: a first read of the keychain still on its way must not undo it.
    m_keychainPending = false;
    if (m_session && m_session->account.id != stored.account.id)
        setAppList(std::nullopt);
    setSession(stored);
    setEmailSignIn(std::nullopt);
    setPhase(Phase::signedIn);
    setSnapshot(HalcyraSnapshot { stored.account });
    reportAccount();
}

// Under the lock the session is saved, taken and the marker cleared, in that order.
// m_syncedCredentialAsked is set so that refresh's keepSyncedCredential does not ask a second
// time. The synced credential request is started without being awaited before refresh runs.
QCoro::Task<> Halcyra::signedIn(HalcyraSignedIn signedIn)
{
    QFuture<HalcyraSessionLease> locking = m_sessions->lock();
    const HalcyraSessionLease lease = co_await locking;
    const StoredSession stored { signedIn.token, signedIn.account };
    {
        HeldLease held(*m_sessions, lease);
        m_sessions->save(stored);
        take(stored);
        m_sessions->markSignedOut(false);
    }
    m_syncedCredentialAsked = stored.token;
    storeSyncedCredential(stored);
    QCoro::Task<> refreshing = refresh();
    co_await refreshing;
}

// Asks at most once per token, and not at all when the synced store already holds a credential for
// the same account.
void Halcyra::keepSyncedCredential(const StoredSession& session)
{
    if (m_syncedCredentialAsked == session.token)
        return;
    m_syncedCredentialAsked = session.token;
    const std::optional<HalcyraSyncedCredential> kept = m_synced->load();
    if (kept && kept->accountId == session.account.id)
        return;
    storeSyncedCredential(session);
}

// The request runs without the lock held. Under the lock the credential is saved only if the
// device still holds the session it was issued for; otherwise it is dropped.
QCoro::Task<> Halcyra::storeSyncedCredential(StoredSession session)
{
    RunningTask running(m_runningTasks);
    std::optional<HalcyraIssuedCredential> issued;
    try {
        QFuture<HalcyraIssuedCredential> request = m_backend->issueSyncedCredential(session.token, std::stop_token {});
        issued = co_await request;
    } catch (const std::exception& error) {
        qCCritical(sessionLog(), "No synced credential was stored: %s", qUtf8Printable(describe(error)));
        co_return;
    }
    QFuture<HalcyraSessionLease> locking = m_sessions->lock();
    const HalcyraSessionLease lease = co_await locking;
    HeldLease held(*m_sessions, lease);
    const std::optional<StoredSession> device = m_sessions->load();
    if (!device || device->token != session.token) {
        qCInfo(sessionLog(), "A synced credential came back for a session the device has left, and was dropped");
        co_return;
    }
    try {
        m_synced->save(HalcyraSyncedCredential { issued->credential, session.account.id, session.account.email });
    } catch (const std::exception& error) {
        qCCritical(sessionLog(), "No synced credential was stored: %s", qUtf8Printable(describe(error)));
    }
}

// The store is changed under the lock; the memory update in ended runs after the lock is released,
// because it may await a refresh.
QCoro::Task<> Halcyra::revoked(QString token, std::optional<QUuid> syncedAccount)
{
    QFuture<HalcyraSessionLease> locking = m_sessions->lock();
    const HalcyraSessionLease lease = co_await locking;
    std::optional<StoredSession> current;
    {
        HeldLease held(*m_sessions, lease);
        if (syncedAccount) {
            // Only that account's credential: one another app stored for another account stays.
            const std::optional<HalcyraSyncedCredential> credential = m_synced->load();
            if (credential && credential->accountId == *syncedAccount)
                m_synced->removeIfCredential(credential->credential);
        }
        current = endSession(token);
    }
    QCoro::Task<> ending = ended(token, current);
    co_await ending;
}

// The marker is written only when memory holds this token and the store holds nothing or this same
// token. A different session now in the store, for example one saved while this request ran, keeps
// the device signed in. If removeIfToken leaves the token in place, remove() clears it outright.
// Returns whatever session remains.
std::optional<StoredSession> Halcyra::endSession(const QString& token)
{
    const std::optional<StoredSession> stored = m_sessions->load();
    if (holdsToken(token) && (!stored || stored->token == token))
        markDeviceSignedOut();
    m_sessions->removeIfToken(token);
    std::optional<StoredSession> after = m_sessions->load();
    if (after && after->token == token) {
        m_sessions->remove();
        return std::nullopt;
    }
    return after;
}

// Does nothing when memory has already moved to another token. A remaining session is adopted and
// refreshed; with none, everything local is forgotten.
QCoro::Task<> Halcyra::ended(QString token, std::optional<StoredSession> current)
{
    if (!holdsToken(token))
        co_return;
    if (current) {
        adopt(current);
        QCoro::Task<> refreshing = refresh();
        co_await refreshing;
    } else {
        forgetLocally();
    }
}

// Clears the pending first read too, so a read still on its way cannot sign the device back in.
void Halcyra::forgetLocally()
{
    m_keychainPending = false;
    m_cache.remove(snapshotKey);
    setSession(std::nullopt);
    setSnapshot(std::nullopt);
    setAppList(std::nullopt);
    setEmailSignIn(std::nullopt);
    setUnreachable(false);
    setPhase(Phase::signedOut);
    reportAccount();
}

// Does not end the session itself: refresh asks the service again, and only an unauthorized answer
// there leads to revoked.
QCoro::Task<> Halcyra::sessionRejected()
{
    qCInfo(sessionLog(), "A Halcyra service refused the session");
    QCoro::Task<> refreshing = refresh();
    co_await refreshing;
}

} // namespace HalcyraKit

namespace HalcyraKit {

// Offered only for the appStore distribution; while the service's methods are unknown, each method
// reads as offered.
bool Halcyra::offersAppleSignIn() const
{
    return m_configuration.distribution == HalcyraDistribution::appStore
        && (!m_signInMethods || m_signInMethods->apple);
}

bool Halcyra::offersPasskey() const
{
    return !m_signInMethods || m_signInMethods->passkey;
}

bool Halcyra::offersEmailCode() const
{
    return !m_signInMethods || m_signInMethods->email;
}

bool Halcyra::offersAppleSignInOnTheWeb() const
{
    return !m_signInMethods || m_signInMethods->webApple;
}

// Passkeys are left out; of the methods checked here, only these are counted as able to open a new
// account.
bool Halcyra::opensNewAccounts() const
{
    return offersAppleSignIn() || offersAppleSignInOnTheWeb() || offersEmailCode();
}

// The address is trimmed before it is sent and stored. If the request throws, the exception
// reaches the caller and m_emailSignIn stays as it was.
QCoro::Task<QString> Halcyra::sendCode(QString email)
{
    const QString address = email.trimmed();
    QString challenge;
    {
        WorkingScope working(*this);
        QFuture<QString> request = m_backend->startEmailSignIn(address, std::stop_token {});
        challenge = co_await request;
    }
    setEmailSignIn(HalcyraEmailSignIn { address, challenge });
    co_return challenge;
}

// Only the code is trimmed; the challenge is passed as given.
QCoro::Task<> Halcyra::signIn(QString challenge, QString code)
{
    const QString trimmed = code.trimmed();
    HalcyraSignedIn answer;
    {
        WorkingScope working(*this);
        QFuture<HalcyraSignedIn> request
            = m_backend->finishEmailSignIn(challenge, trimmed, deviceName, std::stop_token {});
        answer = co_await request;
    }
    QCoro::Task<> taking = signedIn(std::move(answer));
    co_await taking;
}

// Throws before any request when no code was sent, or after cancelEmailSignIn.
QCoro::Task<> Halcyra::signInWithCode(QString code)
{
    if (!m_emailSignIn)
        throw HalcyraError(QStringLiteral("code"), tr("Email yourself a code first."));
    QCoro::Task<> signingIn = signIn(m_emailSignIn->challenge, std::move(code));
    co_await signingIn;
}

void Halcyra::cancelEmailSignIn()
{
    setEmailSignIn(std::nullopt);
}

// The raw value is two random UUIDs, uppercased and joined, and it is kept for signInWithApple;
// the caller gets its SHA-256 in hex. Each call replaces the pending nonce.
QString Halcyra::appleRequestNonce()
{
    const QString raw = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_appleNonce = raw;
    return QString::fromLatin1(sha256(raw.toUtf8()).toHex());
}

// The nonce is consumed before the request, so a failed attempt needs a new one. Only
// appleSignInUnavailable is caught; every other error reaches the caller.
QCoro::Task<> Halcyra::signInWithApple(AppleCredential credential)
{
    if (!m_appleNonce)
        throw HalcyraError(QStringLiteral("apple_nonce"), tr("Sign in with Apple didn\u2019t start here. Try again."));
    // A nonce serves one attempt, whatever becomes of it.
    const QString nonce = *std::exchange(m_appleNonce, std::nullopt);
    std::optional<HalcyraSignedIn> answer;
    {
        WorkingScope working(*this);
        try {
            QFuture<HalcyraSignedIn> request
                = m_backend->signInWithApple(credential, nonce, deviceName, std::stop_token {});
            answer = co_await request;
        } catch (const HalcyraError& error) {
            if (error.code() != HalcyraError::appleSignInUnavailable().code())
                throw;
        }
    }
    if (!answer) {
        // The service refuses it for this app: stop offering it for the rest of the run.
        HalcyraSignInMethods lowered = m_signInMethods.value_or(HalcyraSignInMethods { true, true, true, true });
        lowered.apple = false;
        setSignInMethods(lowered);
        throw HalcyraError::appleSignInUnavailable();
    }
    QCoro::Task<> taking = signedIn(std::move(*answer));
    co_await taking;
}

// Challenge, local assertion and exchange run inside one working scope; any failure reaches the
// caller before signedIn runs.
QCoro::Task<> Halcyra::signInWithPasskey()
{
    HalcyraSignedIn answer;
    {
        WorkingScope working(*this);
        QFuture<PasskeyChallenge> asking = m_backend->passkeySignInChallenge(std::stop_token {});
        const PasskeyChallenge challenge = co_await asking;
        QCoro::Task<PasskeyAssertion> asserting = m_passkeys->assertPasskey(challenge.challenge);
        const PasskeyAssertion assertion = co_await asserting;
        QFuture<HalcyraSignedIn> finishing
            = m_backend->signInWithPasskey(challenge.challengeID, assertion, deviceName, std::stop_token {});
        answer = co_await finishing;
    }
    QCoro::Task<> taking = signedIn(std::move(answer));
    co_await taking;
}

// A new call replaces any pending attempt, so only the latest redirect's code is accepted. The
// clientID falls back to the configured one.
HalcyraWebSignIn Halcyra::webSignIn(std::optional<QString> clientID)
{
    HalcyraWebSignIn attempt(m_configuration.baseURL, clientID.value_or(m_configuration.clientID));
    m_pendingWebSignIn = attempt;
    return attempt;
}

// The attempt is consumed only once its code is found, so a redirect that does not match leaves it
// for another try.
QCoro::Task<> Halcyra::signInWithCallback(QString redirect)
{
    const std::optional<QString> code = m_pendingWebSignIn ? m_pendingWebSignIn->code(redirect) : std::nullopt;
    if (!code)
        throw HalcyraError(QStringLiteral("code"), tr("The sign-in didn\u2019t finish. Try again."));
    const HalcyraWebSignIn attempt = *std::exchange(m_pendingWebSignIn, std::nullopt);
    HalcyraSignedIn answer;
    {
        WorkingScope working(*this);
        QFuture<HalcyraSignedIn> request
            = m_backend->exchangeCode(*code, attempt.verifier(), attempt.clientID(), deviceName, std::stop_token {});
        answer = co_await request;
    }
    QCoro::Task<> taking = signedIn(std::move(answer));
    co_await taking;
}

QCoro::Task<> Halcyra::signOut()
{
    // The marker goes first, so that no launch or refresh signs in again from the synced
    // credential while the rest runs; the lock is never held across the request.
    {
        QFuture<HalcyraSessionLease> locking = m_sessions->lock();
        const HalcyraSessionLease lease = co_await locking;
        HeldLease held(*m_sessions, lease);
        markDeviceSignedOut();
    }
    // The service is told with the token read here; a failure is only logged, and the local
    // sign-out goes ahead.
    if (m_session) {
        const QString token = m_session->token;
        try {
            QFuture<void> request = m_backend->signOut(token, std::stop_token {});
            co_await request;
        } catch (const std::exception& error) {
            qCInfo(sessionLog(), "The service was not told of the sign-out: %s", qUtf8Printable(describe(error)));
        }
    }
    // The lock is taken a second time for the final removal because it was released before the
    // request.
    QFuture<HalcyraSessionLease> locking = m_sessions->lock();
    const HalcyraSessionLease lease = co_await locking;
    HeldLease held(*m_sessions, lease);
    m_sessions->remove();
    forgetLocally();
}

// Does nothing without a session, as deleteAccount below does.
QCoro::Task<> Halcyra::signOutEverywhere()
{
    if (!m_session)
        co_return;
    QCoro::Task<> ending = endEverywhere(*m_session, false);
    co_await ending;
}

QCoro::Task<> Halcyra::deleteAccount()
{
    if (!m_session)
        co_return;
    QCoro::Task<> ending = endEverywhere(*m_session, true);
    co_await ending;
}

// If the request fails, local state stays as it is. Only on success does revoked end the session,
// passing the account id so this account's synced credential is removed as well.
QCoro::Task<> Halcyra::endEverywhere(StoredSession session, bool deleting)
{
    {
        WorkingScope working(*this);
        try {
            QFuture<void> request = deleting ? m_backend->deleteAccount(session.token, std::stop_token {})
                                             : m_backend->signOutEverywhere(session.token, std::stop_token {});
            co_await request;
        } catch (const HalcyraError& error) {
            // The service no longer knows this device's token, so the other sessions live on.
            if (!deleting && error.code() == HalcyraError::unauthorized().code())
                throw HalcyraError::sessionEndedElsewhere();
            throw;
        }
    }
    QCoro::Task<> ending = revoked(session.token, session.account.id);
    co_await ending;
}

// The token is copied up front, so all three steps use the same session; the working scope spans
// them all.
QCoro::Task<> Halcyra::addPasskey()
{
    if (!m_session)
        throw HalcyraError::unauthorized();
    const QString token = m_session->token;
    WorkingScope working(*this);
    QFuture<PasskeyChallenge> asking = m_backend->passkeyRegistrationChallenge(token, std::stop_token {});
    const PasskeyChallenge challenge = co_await asking;
    QCoro::Task<PasskeyRegistration> registering = m_passkeys->registerPasskey(
        challenge.challenge, challenge.userID.value_or(QByteArray()), challenge.userName.value_or(QString()));
    const PasskeyRegistration registration = co_await registering;
    QFuture<void> adding = m_backend->addPasskey(
        token, challenge.challengeID, registration.clientDataJSON, registration.attestationObject, std::stop_token {});
    co_await adding;
}

// The list is discarded with a cancellation when the session changed during the request.
QCoro::Task<QList<HalcyraAppInfo>> Halcyra::apps()
{
    if (!m_session)
        throw HalcyraError::unauthorized();
    const QString token = m_session->token;
    QFuture<QList<HalcyraAppInfo>> request = m_backend->apps(token, std::stop_token {});
    const QList<HalcyraAppInfo> list = co_await request;
    // Another account's list must not show under this one.
    if (!holdsToken(token))
        throw Platform::CancellationError();
    setAppList(list);
    co_return list;
}

// Tries the installed Mac app first, when the app is released and has a bundle id. True means that
// app opened; false covers both the browser fallback and nothing opened.
QCoro::Task<bool> Halcyra::open(HalcyraAppInfo app)
{
    if (app.platforms.contains(QStringLiteral("Mac")) && app.released && app.bundleId) {
        QCoro::Task<bool> opening = m_opener->openInstalled(HalcyraLinks::openURL(*app.bundleId), *app.bundleId);
        const bool opened = co_await opening;
        if (opened)
            co_return true;
    }
    if (!app.siteUrl)
        co_return false;
    // The desktop hands any other scheme to whatever program registered it (file, smb and
    // custom schemes included), so a site the service names is opened only as a web page.
    const QString scheme = app.siteUrl->scheme();
    if (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) {
        qCWarning(sessionLog(), "The site of app %s is not a web link and was not opened", qUtf8Printable(app.id));
        co_return false;
    }
    QCoro::Task<> browsing = m_opener->openInBrowser(*app.siteUrl);
    co_await browsing;
    co_return false;
}

} // namespace HalcyraKit
