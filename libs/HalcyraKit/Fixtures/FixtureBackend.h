#pragma once

#include "HalcyraBackend.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace HalcyraKit {

// The account service of one test run, in memory. Accounts follow from e-mail addresses;
// tokens, synced credentials and handoff codes are plain texts it can read back and revoke:
//   bearer token       "fixture:" address "#" serial  (also "fixture:" address, seeded)
//   synced credential  "hxc_fixture:" address "#" serial
//   handoff code       "handoff:" address, optionally "#" and anything
// Every sign-in method succeeds by fixed rules, and the apps list is the built-in catalogue
// with the uses this double recorded itself. Safe from any thread: each step holds the lock
// for its own duration only, so an operation as a whole is not atomic. It lives in a library
// of its own that the application never links, so its fixed code ships in no release.
class FixtureBackend final : public HalcyraBackend {
public:
    struct AppUse {
        QDateTime first;
        QDateTime last;
        bool operator==(const AppUse&) const = default;
    };

    struct State {
        // Operations that need the service fail with HalcyraError::offline() while it is set.
        bool offline = false;
        // Sign in with Apple accepted, and offered in the app and on the web.
        bool appleSignIn = true;
        bool emailCode = true;
        // The serial of the last token or credential issued; one counter for both.
        int issued = 0;
        std::map<QString, QSet<QString>> issuedFor;
        // Revoked tokens and credentials, and handoff codes that signed in.
        QSet<QString> revoked;
        std::map<QString, AppUse> usage;
        // How often the account of an address was deleted: its registration number.
        std::map<QString, int> deletions;
        std::map<QString, QString> names;
    };

    // The one e-mail code that signs in.
    static const QString emailSignInCode;
    // The addresses that Sign in with Apple, a passkey and the web sign-in sign in.
    static const QString appleAddress;
    static const QString passkeyAddress;
    static const QString webAddress;
    // An address at this domain belongs to a test account.
    static const QString testAccountDomain;

    // A new service: nothing issued, every method on.
    FixtureBackend();
    explicit FixtureBackend(State state);

    // The account of `address` in its registration `registration`: the identifier is the
    // SHA-256 of the address (with "#" and the registration after it when that is not 0) made
    // into a version 4 UUID, so it stays until the account is deleted.
    static HalcyraAccount account(const QString& address, int registration);
    // The account of `address` in its current registration.
    HalcyraAccount account(const QString& address) const;

    // For tests: a copy of the state, and a change made to it under the lock.
    State state() const;
    void change(const std::function<void(State&)>& change);

    QFuture<QString> startEmailSignIn(const QString& email, std::stop_token cancel) const override;
    QFuture<HalcyraSignedIn> finishEmailSignIn(
        const QString& challenge, const QString& code, const QString& device, std::stop_token cancel) const override;
    QFuture<HalcyraSignedIn> signInWithApple(const AppleCredential& credential, const QString& nonce,
        const QString& device, std::stop_token cancel) const override;
    QFuture<PasskeyChallenge> passkeySignInChallenge(std::stop_token cancel) const override;
    QFuture<HalcyraSignedIn> signInWithPasskey(const QString& challengeID, const PasskeyAssertion& assertion,
        const QString& device, std::stop_token cancel) const override;
    QFuture<HalcyraSignedIn> exchangeCode(const QString& code, const QString& verifier, const QString& clientID,
        const QString& device, std::stop_token cancel) const override;
    QFuture<PasskeyChallenge> passkeyRegistrationChallenge(const QString& token, std::stop_token cancel) const override;
    QFuture<void> addPasskey(const QString& token, const QString& challengeID, const QByteArray& clientDataJSON,
        const QByteArray& attestationObject, std::stop_token cancel) const override;
    QFuture<HalcyraSnapshot> snapshot(const QString& token, const QString& app,
        std::optional<HalcyraDistribution> distribution, std::stop_token cancel) const override;
    QFuture<void> signOut(const QString& token, std::stop_token cancel) const override;
    QFuture<void> deleteAccount(const QString& token, std::stop_token cancel) const override;
    QFuture<HalcyraSignInMethods> signInMethods(const QString& clientID, std::stop_token cancel) const override;
    QFuture<HalcyraIssuedCredential> issueSyncedCredential(const QString& token, std::stop_token cancel) const override;
    QFuture<HalcyraSignedIn> signInWithSyncedCredential(const QString& credential, const QString& clientID,
        const QString& device, std::stop_token cancel) const override;
    QFuture<HalcyraAccount> previewHandoff(
        const QString& code, const QString& clientID, std::stop_token cancel) const override;
    QFuture<HalcyraSignedIn> signInWithHandoff(
        const QString& code, const QString& clientID, const QString& device, std::stop_token cancel) const override;
    QFuture<QList<HalcyraAppInfo>> apps(const QString& token, std::stop_token cancel) const override;
    QFuture<void> signOutEverywhere(const QString& token, std::stop_token cancel) const override;

    // The shared state the operations on the pool reach; it outlives the backend while one runs.
    class Service;

private:
    std::shared_ptr<Service> m_service;
};

} // namespace HalcyraKit
