#pragma once

#include "HalcyraAccount.h"
#include "HalcyraAppInfo.h"
#include "HalcyraAppOpening.h"
#include "HalcyraBackend.h"
#include "HalcyraConfiguration.h"
#include "HalcyraCredentials.h"
#include "HalcyraError.h"
#include "HalcyraHandoff.h"
#include "HalcyraSessionStoring.h"
#include "HalcyraSignedIn.h"
#include "HalcyraSignInMethods.h"
#include "HalcyraSyncedCredentialStoring.h"
#include "HalcyraWebSignIn.h"
#include "PasskeyAuthenticating.h"
#include "PasskeyPresenter.h"
#include "UserDefaults.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringView>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace HalcyraKit {

// The double of the service's request gateway, defined by the test library that builds the
// fixture world; the application knows only its name.
class FixtureGateway;

// The account as the diagnostics service is told about it: the identifier as lower-case
// hyphenated text, and whether it is a test account.
struct DiagnosticsAccount {
    QString id;
    bool isTest = false;

    bool operator==(const DiagnosticsAccount&) const = default;
};

// An e-mail code sign-in waiting for its code: the address as it was sent, already trimmed,
// and the challenge the service returned for it.
struct HalcyraEmailSignIn {
    QString email;
    QString challenge;

    bool operator==(const HalcyraEmailSignIn&) const = default;
};

// The one account object of the process, used on the GUI thread: the state the account
// interface shows and every account operation, run against the account service and the
// keychain items the maker's apps share. The application makes it once with launch() and keeps
// it for the whole process; whoever destroys it earlier (a test) waits until hasRunningTasks()
// is false, because the tasks it starts use it until they end.
//
// Every property setter returns without a signal when the value is unchanged. `account`
// follows `phase`, `snapshot` and `session`. Operations may interleave at their awaits; each
// acts on the answer it awaited only while the session it started with is still held.
class Halcyra final : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(std::optional<HalcyraKit::HalcyraSnapshot> snapshot READ snapshot NOTIFY snapshotChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(bool isUnreachable READ isUnreachable NOTIFY isUnreachableChanged)
    Q_PROPERTY(bool isKeychainUnresponsive READ isKeychainUnresponsive NOTIFY isKeychainUnresponsiveChanged)
    Q_PROPERTY(
        std::optional<HalcyraKit::HalcyraSignInMethods> signInMethods READ signInMethods NOTIFY signInMethodsChanged)
    Q_PROPERTY(std::optional<QList<HalcyraKit::HalcyraAppInfo>> appList READ appList NOTIFY appListChanged)
    Q_PROPERTY(std::optional<HalcyraKit::StoredSession> session READ session NOTIFY sessionChanged)
    Q_PROPERTY(std::optional<HalcyraKit::HalcyraAccount> account READ account NOTIFY accountChanged)
    Q_PROPERTY(std::optional<HalcyraKit::HalcyraEmailSignIn> emailSignIn READ emailSignIn NOTIFY emailSignInChanged)
    Q_PROPERTY(
        std::optional<HalcyraKit::HalcyraHandoff> pendingHandoff READ pendingHandoff NOTIFY pendingHandoffChanged)
    Q_PROPERTY(std::optional<HalcyraKit::HalcyraError> handoffError READ handoffError NOTIFY handoffErrorChanged)
    // The sign-in form's choices follow the offered methods, so they change with them.
    Q_PROPERTY(bool offersAppleSignIn READ offersAppleSignIn NOTIFY signInMethodsChanged)
    Q_PROPERTY(bool offersPasskey READ offersPasskey NOTIFY signInMethodsChanged)
    Q_PROPERTY(bool offersEmailCode READ offersEmailCode NOTIFY signInMethodsChanged)
    Q_PROPERTY(bool offersAppleSignInOnTheWeb READ offersAppleSignInOnTheWeb NOTIFY signInMethodsChanged)
    Q_PROPERTY(bool opensNewAccounts READ opensNewAccounts NOTIFY signInMethodsChanged)

public:
    // loading: no device session yet, but the synced credential may still sign in.
    enum class Phase { loading, signedOut, signedIn };
    Q_ENUM(Phase)

    // Told the account whenever it changes (none while signed out); true when it was taken, so
    // that an account offered while diagnostics is not running is offered again later.
    using IdentifyHook = std::function<bool(const std::optional<HalcyraAccount>&)>;
    // The diagnostics side of that hook: false when diagnostics has no running instance.
    using DiagnosticsIdentify = std::function<bool(const std::optional<DiagnosticsAccount>&)>;

    // Stores what it is given; performs no input or output and starts nothing.
    Halcyra(HalcyraConfiguration configuration, std::shared_ptr<HalcyraBackend> backend,
        std::shared_ptr<HalcyraSessionStoring> sessions, std::shared_ptr<HalcyraSyncedCredentialStoring> synced,
        std::shared_ptr<PasskeyAuthenticating> passkeys, std::shared_ptr<HalcyraAppOpening> opener,
        Platform::UserDefaults cache, QObject* parent = nullptr);
    ~Halcyra() override;

    // The application's entry point, called once: make() without launch overrides, the identify
    // hook over `diagnostics` installed, start() called. `presenter` shows the passkey prompt
    // on the application's windows.
    static std::unique_ptr<Halcyra> launch(const QString& appID, std::optional<HalcyraDistribution> distribution,
        const QProcessEnvironment& environment, std::shared_ptr<PasskeyPresenter> presenter,
        DiagnosticsIdentify diagnostics);
    // With `overrides` and the interface-test mode in `environment`, the registered fixture
    // world when there is one. Otherwise the production wiring: the HTTPS backend with a 20 s
    // stall and 30 s total limit, the keychain stores in the configuration's access group,
    // passkeys on a security key, the desktop app opener and the standard user defaults.
    static std::unique_ptr<Halcyra> make(const QString& appID, std::optional<HalcyraDistribution> distribution,
        const QProcessEnvironment& environment, bool overrides, std::shared_ptr<PasskeyPresenter> presenter);
    // Builds the world of the interface tests: every service in memory. The test library that
    // has one registers it; an application that links no such library cannot reach it.
    using FixtureWorldFactory
        = std::function<std::unique_ptr<Halcyra>(HalcyraConfiguration, const QProcessEnvironment&)>;
    static void registerFixtureWorld(FixtureWorldFactory factory);
    // The fixture world's gateway double; none in every other world.
    const std::shared_ptr<FixtureGateway>& fixtureGateway() const { return m_fixtureGateway; }
    void setFixtureGateway(std::shared_ptr<FixtureGateway> gateway) { m_fixtureGateway = std::move(gateway); }

    // The hook launch installs: none goes to diagnostics as none, an account as its lower-case
    // identifier and test flag; a missing diagnostics function answers false.
    static IdentifyHook identifyHook(DiagnosticsIdentify diagnostics);

    // The first state, from the keychain alone, and a refresh started in the background. Stores
    // that may wait on a keyring service are read away from the GUI thread: start() then
    // returns at once with the phase still loading, and the state arrives with the keychain's
    // answer. A keychain that does not answer leaves the phase loading with
    // isKeychainUnresponsive() true, and is asked again every keychainRetryInterval and at every
    // refresh until it answers.
    void start();
    static constexpr std::chrono::milliseconds keychainRetryInterval = std::chrono::seconds(10);

    Phase phase() const { return m_phase; }
    const std::optional<HalcyraSnapshot>& snapshot() const { return m_snapshot; }
    bool isWorking() const { return m_isWorking; }
    bool isUnreachable() const { return m_isUnreachable; }
    // Whether the keychain left the last question unanswered (a keyring service that hangs):
    // meanwhile the account keeps the state it has, and nothing is concluded from the keychain.
    bool isKeychainUnresponsive() const { return m_isKeychainUnresponsive; }
    const std::optional<HalcyraSignInMethods>& signInMethods() const { return m_signInMethods; }
    const std::optional<QList<HalcyraAppInfo>>& appList() const { return m_appList; }
    // None unless signed in; then the snapshot's account, else the session's.
    std::optional<HalcyraAccount> account() const;

    const HalcyraConfiguration& configuration() const { return m_configuration; }
    HalcyraAppOpening& opener() const { return *m_opener; }
    // The token of the current session, readable from any thread. It holds its own lock, so
    // the holder is handed out as it is; the object rewrites it whenever its session is set.
    HalcyraCredentials& credentials() const { return m_credentials; }

    const IdentifyHook& identify() const { return m_identify; }
    void setIdentify(IdentifyHook identify) { m_identify = std::move(identify); }

    // Whether a task this object started in the background is still running.
    bool hasRunningTasks() const { return m_runningTasks > 0; }

    // Brings the object in step with the keychain and the service: adopts a session another app
    // wrote or removed, tries the synced credential, asks the service for the account. Never
    // throws. Refreshes are not serialised. Before the keychain's first answer it does nothing
    // (that answer brings a refresh); while the keychain does not answer it asks the keychain
    // again, away from the GUI thread where the stores may wait, and goes on once it answers.
    QCoro::Task<> refresh();
    // A refresh that nobody awaits, counted in hasRunningTasks() until it ends.
    QCoro::Task<> refreshInBackground();
    // Asks the service which sign-in methods it offers, at most once per process after success.
    QCoro::Task<> loadSignInMethods();
    // For a caller whose request a service refused for the session token: refresh, whose
    // account request tells whether the session really ended.
    QCoro::Task<> sessionRejected();
    // The end of every sign-in: saves the new device session (replacing any), takes it, clears
    // the signed-out marker, asks for a synced credential and refreshes. A keychain refusal is
    // rethrown with nothing changed.
    QCoro::Task<> signedIn(HalcyraSignedIn signedIn);

    const std::optional<HalcyraEmailSignIn>& emailSignIn() const { return m_emailSignIn; }

    // Which sign-in methods the form offers. Unknown methods count as offered; Sign in with Apple
    // in the app needs the app-store distribution; a passkey alone never makes a new account.
    bool offersAppleSignIn() const;
    bool offersPasskey() const;
    bool offersEmailCode() const;
    bool offersAppleSignInOnTheWeb() const;
    bool opensNewAccounts() const;

    // Sign-in. Each raises isWorking around its requests only, and ends in signedIn(), whose
    // keychain refusal reaches the caller. Errors of the service and the platform pass unchanged.

    // Sends a code to `email` (trimmed, not checked here) and keeps the waiting sign-in.
    QCoro::Task<QString> sendCode(QString email);
    // Finishes with `code` (trimmed); a failure keeps the waiting sign-in for another try.
    QCoro::Task<> signIn(QString challenge, QString code);
    // Finishes the waiting e-mail sign-in; HalcyraError "code" without a request when none waits.
    QCoro::Task<> signInWithCode(QString code);
    void cancelEmailSignIn();
    // A new nonce for a Sign in with Apple request: the raw nonce is kept for the one attempt
    // that follows, the result is its SHA-256 as 64 lower-case hexadecimal digits.
    QString appleRequestNonce();
    // Uses up the kept nonce, whatever the outcome; "apple_nonce" when none is kept.
    QCoro::Task<> signInWithApple(AppleCredential credential);
    QCoro::Task<> signInWithPasskey();
    // A new web sign-in, replacing any earlier one; the configured client without `clientID`.
    HalcyraWebSignIn webSignIn(std::optional<QString> clientID = std::nullopt);
    // Ends the pending web sign-in with the redirect the browser returned. A redirect that is
    // not the pending attempt's fails with "code" and leaves the attempt pending.
    QCoro::Task<> signInWithCallback(QString redirect);

    // Account operations.

    // Signs this device out: marker set, service told (its failure ignored), shared session
    // item deleted, account forgotten. Never fails; without a session it tells no service.
    QCoro::Task<> signOut();
    // End every session of the account on the service; without a session they do nothing.
    // "unauthorized" from signing out everywhere becomes HalcyraError::sessionEndedElsewhere.
    QCoro::Task<> signOutEverywhere();
    QCoro::Task<> deleteAccount();
    // A new passkey for the signed-in account; HalcyraError::unauthorized without a session.
    QCoro::Task<> addPasskey();
    // The maker's apps, kept in appList; unauthorized without a session, and a cancellation
    // when the session changed while the request ran (the answer is then dropped).
    QCoro::Task<QList<HalcyraAppInfo>> apps();
    // Opens `app` signed in when it is an installed released app for this computer (true), else
    // its site in the browser when it has an http or https one (false). Never fails.
    QCoro::Task<bool> open(HalcyraAppInfo app);

    // Handoff links. A handoff code never signs in without the user's answer, unless the device
    // turns out to be signed out after it had been signed in as the very account of the link.

    // The question waiting for the user's answer, and the failure of the last preview or redeem.
    const std::optional<HalcyraHandoff>& pendingHandoff() const { return m_pendingHandoff; }
    const std::optional<HalcyraError>& handoffError() const { return m_handoffError; }
    // Whether `link` (the URL's text as it arrived) is this app's open link.
    bool isOwnLink(QStringView link) const;
    // The handoff code `link` carries; none when absent or empty.
    static std::optional<QString> handoffCode(QStringView link);
    // Takes an opened URL: true when it is this app's own link, whatever happened next (a
    // refresh, a question, a silent sign-in or an error in handoffError); false with nothing
    // done otherwise. Never throws.
    QCoro::Task<bool> handle(QString link);
    // The user's answer to the question `handoff`; an answer to a question no longer pending
    // does nothing. Accepting redeems the code unless already signed in as its account.
    QCoro::Task<> acceptHandoff(HalcyraHandoff handoff);
    void declineHandoff(const HalcyraHandoff& handoff);
    void dismissHandoffError();

    // The key of the cached snapshot in the user defaults.
    static const QString snapshotKey;

Q_SIGNALS:
    void phaseChanged();
    void snapshotChanged();
    void isWorkingChanged();
    void isUnreachableChanged();
    void isKeychainUnresponsiveChanged();
    void signInMethodsChanged();
    void appListChanged();
    void sessionChanged();
    void accountChanged();
    void emailSignInChanged();
    void pendingHandoffChanged();
    void handoffErrorChanged();

private:
    struct Identity {
        QUuid id;
        bool test = false;
        bool operator==(const Identity&) const = default;
    };

    const std::optional<StoredSession>& session() const { return m_session; }

    void setPhase(Phase phase);
    void setSnapshot(std::optional<HalcyraSnapshot> snapshot);
    void setUnreachable(bool unreachable);
    void setKeychainUnresponsive(bool unresponsive);
    // Reads what start decides on; at start, and again after the keychain did not answer.
    QCoro::Task<> followKeychain();
    // The keychain left a question unanswered: keep the state, and ask again later.
    void keychainDidNotAnswer();
    bool keychainAnswers() const { return m_sessions->answers() && m_synced->answers(); }
    void setSignInMethods(std::optional<HalcyraSignInMethods> methods);
    void setWorking(bool working);
    void setEmailSignIn(std::optional<HalcyraEmailSignIn> emailSignIn);
    void setAppList(std::optional<QList<HalcyraAppInfo>> apps);
    void setPendingHandoff(std::optional<HalcyraHandoff> handoff);
    void setHandoffError(std::optional<HalcyraError> error);
    // The current account, only while signed in with a session.
    std::optional<HalcyraAccount> sessionAccount() const;
    // Signs in with a handoff code; failures go to handoffError, nothing is thrown.
    QCoro::Task<> redeemHandoff(QString code);
    // A preview that fails publishes its error; a cancelled one publishes nothing.
    void previewFailed(std::exception_ptr failure);
    // Replaces the token in `credentials` on every assignment, equal or not.
    void setSession(std::optional<StoredSession> session);

    // The cached snapshot, only when it is for account `id`.
    std::optional<HalcyraSnapshot> cachedSnapshot(const QUuid& id) const;
    void reportAccount();
    bool holdsToken(const QString& token) const { return m_session && m_session->token == token; }

    void adopt(const std::optional<StoredSession>& stored);
    void markDeviceSignedOut();
    void apply(const HalcyraSnapshot& snapshot);
    QCoro::Task<> signInWithSyncedCredential();
    QCoro::Task<> runSyncedSignIn(QString credential, std::shared_ptr<QPromise<void>> done);
    // Caller holds the session lock.
    void take(const StoredSession& stored);
    void keepSyncedCredential(const StoredSession& session);
    // Runs in the background until the issued credential is stored or dropped.
    QCoro::Task<> storeSyncedCredential(StoredSession session);
    // The local end of a session the service no longer accepts. With `syncedAccount`, the
    // synced credential of that account goes too, under the same lock.
    QCoro::Task<> revoked(QString token, std::optional<QUuid> syncedAccount = std::nullopt);
    // Caller holds the session lock. The device session left behind, when another app wrote one.
    std::optional<StoredSession> endSession(const QString& token);
    QCoro::Task<> ended(QString token, std::optional<StoredSession> current);
    void forgetLocally();
    // Sign out everywhere or delete the account with `session`'s token, then end it here: the
    // account's synced credential and the device session go under the lock, then the local end.
    QCoro::Task<> endEverywhere(StoredSession session, bool deleting);

    // Raises isWorking for as long as it lives.
    class WorkingScope;

    Phase m_phase = Phase::loading;
    std::optional<HalcyraSnapshot> m_snapshot;
    bool m_isWorking = false;
    bool m_isUnreachable = false;
    bool m_isKeychainUnresponsive = false;
    // Set from start() until the keychain first answers.
    bool m_keychainPending = false;
    // A keychain read of followKeychain() is on its way.
    bool m_keychainReading = false;
    std::optional<HalcyraSignInMethods> m_signInMethods;
    std::optional<QList<HalcyraAppInfo>> m_appList;
    const HalcyraConfiguration m_configuration;
    const std::shared_ptr<HalcyraBackend> m_backend;
    const std::shared_ptr<HalcyraSessionStoring> m_sessions;
    const std::shared_ptr<HalcyraSyncedCredentialStoring> m_synced;
    const std::shared_ptr<PasskeyAuthenticating> m_passkeys;
    const std::shared_ptr<HalcyraAppOpening> m_opener;
    Platform::UserDefaults m_cache;
    std::optional<StoredSession> m_session;
    mutable HalcyraCredentials m_credentials;
    // Completes when the synced sign-in in flight ends; a second caller awaits it.
    std::optional<QFuture<void>> m_syncedSignIn;
    std::optional<QString> m_syncedCredentialAsked;
    IdentifyHook m_identify;
    // Absent: nothing accepted yet; present and empty: signed out was accepted.
    std::optional<std::optional<Identity>> m_identified;
    int m_runningTasks = 0;
    std::optional<HalcyraEmailSignIn> m_emailSignIn;
    std::optional<QString> m_appleNonce;
    std::optional<HalcyraWebSignIn> m_pendingWebSignIn;
    std::shared_ptr<FixtureGateway> m_fixtureGateway;
    std::optional<HalcyraHandoff> m_pendingHandoff;
    std::optional<HalcyraError> m_handoffError;
    // The code behind the waiting question, the codes whose preview is in flight, and the number
    // of previews started: only the latest may act on its answer.
    std::optional<QString> m_handoffCode;
    QSet<QString> m_handoffPreviews;
    quint64 m_handoffLinks = 0;
    // Asks the keychain again after it did not answer.
    QTimer* m_keychainRetry;
};

} // namespace HalcyraKit
