#pragma once

#include "HalcyraAccount.h"
#include "HalcyraAppInfo.h"
#include "HalcyraDistribution.h"
#include "HalcyraSignedIn.h"
#include "HalcyraSignInMethods.h"
#include "HalcyraSyncedCredential.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <optional>
#include <stop_token>

namespace HalcyraKit {

// What the account interface hands over after the platform's Sign in with Apple.
struct AppleCredential {
    QString identityToken;
    std::optional<QString> authorizationCode;
    // The user's name as one text, when the platform supplied one.
    std::optional<QString> name;

    bool operator==(const AppleCredential&) const = default;
};

// A challenge for the platform authenticator, made from the service's options reply.
struct PasskeyChallenge {
    // The service's identifier of this challenge, sent back with the answer.
    QString challengeID;
    // The bytes to sign; empty when the service's text did not decode.
    QByteArray challenge;
    // For a new passkey: the user's id when the reply carried a user whose id decoded, and the
    // user's name whenever the reply carried a user.
    std::optional<QByteArray> userID;
    std::optional<QString> userName;

    bool operator==(const PasskeyChallenge&) const = default;
};

// The platform authenticator's answer to a sign-in challenge.
struct PasskeyAssertion {
    QByteArray credentialID;
    QByteArray clientDataJSON;
    QByteArray authenticatorData;
    QByteArray signature;

    bool operator==(const PasskeyAssertion&) const = default;
};

// The account service as the account core sees it: one operation per thing the client asks of
// the service. Every operation runs off the GUI thread and reports through its future: the
// result, or the exception it failed with, of its own type (HalcyraError, a decoding failure,
// or Platform::CancellationError once `cancel` was stopped). Operations are independent and
// may run at the same time. `token` is always the bearer token of the device session; `device`
// is what the core calls this computer ("Mac"); the client and app identifiers are the service
// configuration's.
class HalcyraBackend {
public:
    virtual ~HalcyraBackend() = default;

    // Sends a sign-in code to `email`; the result is the challenge to finish with.
    virtual QFuture<QString> startEmailSignIn(const QString& email, std::stop_token cancel) const = 0;
    virtual QFuture<HalcyraSignedIn> finishEmailSignIn(
        const QString& challenge, const QString& code, const QString& device, std::stop_token cancel) const = 0;
    // `nonce` is the raw nonce whose SHA-256 went into the platform's request.
    virtual QFuture<HalcyraSignedIn> signInWithApple(const AppleCredential& credential, const QString& nonce,
        const QString& device, std::stop_token cancel) const = 0;
    virtual QFuture<PasskeyChallenge> passkeySignInChallenge(std::stop_token cancel) const = 0;
    virtual QFuture<HalcyraSignedIn> signInWithPasskey(const QString& challengeID, const PasskeyAssertion& assertion,
        const QString& device, std::stop_token cancel) const = 0;
    // Exchanges the code of a web sign-in, with the verifier that sign-in kept.
    virtual QFuture<HalcyraSignedIn> exchangeCode(const QString& code, const QString& verifier, const QString& clientID,
        const QString& device, std::stop_token cancel) const = 0;
    virtual QFuture<PasskeyChallenge> passkeyRegistrationChallenge(
        const QString& token, std::stop_token cancel) const = 0;
    virtual QFuture<void> addPasskey(const QString& token, const QString& challengeID, const QByteArray& clientDataJSON,
        const QByteArray& attestationObject, std::stop_token cancel) const = 0;
    virtual QFuture<HalcyraSnapshot> snapshot(const QString& token, const QString& app,
        std::optional<HalcyraDistribution> distribution, std::stop_token cancel) const = 0;
    virtual QFuture<void> signOut(const QString& token, std::stop_token cancel) const = 0;
    virtual QFuture<void> deleteAccount(const QString& token, std::stop_token cancel) const = 0;
    virtual QFuture<HalcyraSignInMethods> signInMethods(const QString& clientID, std::stop_token cancel) const = 0;
    virtual QFuture<HalcyraIssuedCredential> issueSyncedCredential(
        const QString& token, std::stop_token cancel) const = 0;
    virtual QFuture<HalcyraSignedIn> signInWithSyncedCredential(
        const QString& credential, const QString& clientID, const QString& device, std::stop_token cancel) const = 0;
    // The account a handoff code would sign in, without signing in.
    virtual QFuture<HalcyraAccount> previewHandoff(
        const QString& code, const QString& clientID, std::stop_token cancel) const = 0;
    virtual QFuture<HalcyraSignedIn> signInWithHandoff(
        const QString& code, const QString& clientID, const QString& device, std::stop_token cancel) const = 0;
    // The maker's apps, in the service's order.
    virtual QFuture<QList<HalcyraAppInfo>> apps(const QString& token, std::stop_token cancel) const = 0;
    virtual QFuture<void> signOutEverywhere(const QString& token, std::stop_token cancel) const = 0;
};

} // namespace HalcyraKit
