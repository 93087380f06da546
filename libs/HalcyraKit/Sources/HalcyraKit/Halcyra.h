#pragma once

#include "HalcyraAccount.h"
#include "HalcyraAppInfo.h"
#include "HalcyraAppOpening.h"
#include "HalcyraBackend.h"
#include "HalcyraConfiguration.h"
#include "HalcyraCredentials.h"
#include "HalcyraSessionStoring.h"
#include "HalcyraSignedIn.h"
#include "HalcyraSignInMethods.h"
#include "HalcyraSyncedCredentialStoring.h"
#include "PasskeyAuthenticating.h"
#include "PasskeyPresenter.h"
#include "UserDefaults.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QPromise>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace HalcyraKit {

// The account as the diagnostics service is told about it: the identifier as lower-case
// hyphenated text, and whether it is a test account.
struct DiagnosticsAccount {
    QString id;
    bool isTest = false;

    bool operator==(const DiagnosticsAccount&) const = default;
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
    Q_PROPERTY(
        std::optional<HalcyraKit::HalcyraSignInMethods> signInMethods READ signInMethods NOTIFY signInMethodsChanged)
    Q_PROPERTY(std::optional<QList<HalcyraKit::HalcyraAppInfo>> appList READ appList NOTIFY appListChanged)
    Q_PROPERTY(std::optional<HalcyraKit::StoredSession> session READ session NOTIFY sessionChanged)
    Q_PROPERTY(std::optional<HalcyraKit::HalcyraAccount> account READ account NOTIFY accountChanged)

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
    // The production wiring: the HTTPS backend with a 20 s stall and 30 s total limit, the
    // keychain stores in the configuration's access group, passkeys on a security key, the
    // desktop app opener and the standard user defaults.
    static std::unique_ptr<Halcyra> make(const QString& appID, std::optional<HalcyraDistribution> distribution,
        const QProcessEnvironment& environment, bool overrides, std::shared_ptr<PasskeyPresenter> presenter);
    // The hook launch installs: none goes to diagnostics as none, an account as its lower-case
    // identifier and test flag; a missing diagnostics function answers false.
    static IdentifyHook identifyHook(DiagnosticsIdentify diagnostics);

    // The first state, from the keychain alone, and a refresh started in the background.
    void start();

    Phase phase() const { return m_phase; }
    const std::optional<HalcyraSnapshot>& snapshot() const { return m_snapshot; }
    bool isWorking() const { return m_isWorking; }
    bool isUnreachable() const { return m_isUnreachable; }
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
    // throws. Refreshes are not serialised.
    QCoro::Task<> refresh();
    // Asks the service which sign-in methods it offers, at most once per process after success.
    QCoro::Task<> loadSignInMethods();
    // For a caller whose request a service refused for the session token: refresh, whose
    // account request tells whether the session really ended.
    QCoro::Task<> sessionRejected();
    // The end of every sign-in: saves the new device session (replacing any), takes it, clears
    // the signed-out marker, asks for a synced credential and refreshes. A keychain refusal is
    // rethrown with nothing changed.
    QCoro::Task<> signedIn(HalcyraSignedIn signedIn);

    // The key of the cached snapshot in the user defaults.
    static const QString snapshotKey;

Q_SIGNALS:
    void phaseChanged();
    void snapshotChanged();
    void isWorkingChanged();
    void isUnreachableChanged();
    void signInMethodsChanged();
    void appListChanged();
    void sessionChanged();
    void accountChanged();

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
    void setSignInMethods(std::optional<HalcyraSignInMethods> methods);
    void setAppList(std::optional<QList<HalcyraAppInfo>> apps);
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
    QCoro::Task<> revoked(QString token);
    // Caller holds the session lock. The device session left behind, when another app wrote one.
    std::optional<StoredSession> endSession(const QString& token);
    QCoro::Task<> ended(QString token, std::optional<StoredSession> current);
    void forgetLocally();
    QCoro::Task<> refreshInBackground();

    Phase m_phase = Phase::loading;
    std::optional<HalcyraSnapshot> m_snapshot;
    bool m_isWorking = false;
    bool m_isUnreachable = false;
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
};

} // namespace HalcyraKit
