/*
 * Tests the in-memory fixture account service, the gateway built over it and the fixture world
 * that builds a whole Halcyra from environment variables, by calling service methods and comparing
 * their results or error codes with fixed expectations. Every service method returns a QFuture, so
 * resultOf blocks on it and outcome reduces a call to "ok" or the code of the HalcyraError it
 * threw. Most tests drive a single FixtureBackend through a sequence of sign-ins, revocations and
 * deletions, where later checks depend on the serial numbers and state left by earlier calls. The
 * Halcyra tests then pump the event loop until asynchronous answers have arrived.
 */
#include "FixtureBackend.h"
#include "FixtureGateway.h"
#include "FixtureWorld.h"

#include "HalcyraCatalog.h"
#include "HalcyraError.h"
#include "HalcyraTestCeiling.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace HalcyraKit;

namespace {

// A default-constructed stop_token has no stop state, so no call given it can ever be cancelled.
const std::stop_token none;

// Waits for the future and, for non-void types, returns its value; an exception stored in the
// future escapes from here, which outcome relies on to see HalcyraError codes.
template <typename T> T resultOf(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// How a call ended: "ok" or the code of the HalcyraError it threw.
QString outcome(const std::function<void()>& call)
{
    // Only HalcyraError is caught, so any other exception escapes and fails the running test.
    try {
        call();
        return QStringLiteral("ok");
    } catch (const HalcyraError& error) {
        return error.code();
    }
}

// Runs both steps of the email sign-in with the fixture's fixed code and keeps only the token;
// each call takes the next serial number from the backend.
QString signIn(const FixtureBackend& backend, const QString& address)
{
    const QString challenge = resultOf(backend.startEmailSignIn(address, none));
    return resultOf(backend.finishEmailSignIn(challenge, FixtureBackend::emailSignInCode, "Mac", none)).token;
}

// The identifiers were made with Python's hashlib and uuid: SHA-256 of the key, 16 bytes,
// byte 6 and byte 8 fixed up for a version 4 UUID.
TEST(FixtureBackendTest, AccountIdentifiers)
{
    // registration counts how many times the address has registered before, so a deleted and
    // re-created account asks for 1; a null id means the identifier is not checked.
    struct Case {
        const char* address;
        int registration;
        const char* id;
        bool test;
    };
    // Letter case and the registration number each change the identifier; only the exact tester
    // domain marks a test account, not a longer domain that begins with it.
    const Case cases[] = {
        { "ada@example.com", 0, "b5fc85e5-5755-49e0-9030-a10ab4429b6b", false },
        { "ada@example.com", 1, "baec2e46-1604-4165-9ab0-43ffe7bb3cf7", false },
        { "ada@example.com", 2, "1c9bd2ef-6ed5-4ed5-9d52-26b5853965ee", false },
        { "Ada@Example.com", 0, "1aa1bf07-b50d-44a3-8425-2acef11b0537", false },
        { "tester@vexlo.example", 0, "bd708b64-5816-4a44-91d9-f2205c2057c7", true },
        { "tester@vexlo.example.org", 0, nullptr, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.address);
        const HalcyraAccount account = FixtureBackend::account(test.address, test.registration);
        if (test.id) {
            EXPECT_EQ(account.id, QUuid(QString::fromLatin1(test.id)));
        }
        EXPECT_EQ(account.email, QString::fromLatin1(test.address));
        EXPECT_EQ(account.name, std::nullopt);
        EXPECT_EQ(account.test, test.test);
    }
}

TEST(FixtureBackendTest, SignInsShareOneSerialWithCredentials)
{
    FixtureBackend backend;
    // An input that is not an address is refused before any challenge is made.
    EXPECT_EQ(outcome([&] { resultOf(backend.startEmailSignIn("no address", none)); }), "bad_request");
    // This failed finish issues nothing: the first real sign-in below still gets serial #1.
    EXPECT_EQ(
        outcome([&] { resultOf(backend.finishEmailSignIn("a@b.example", "580375", "Mac", none)); }), "wrong_code");

    // The start lower-cases the address; the other sign-ins keep theirs.
    const QString token = signIn(backend, "Ada@Example.COM");
    // The serial after '#' is shared by tokens and credentials: the token is #1, the credential #2
    // and the synced sign-in #3.
    EXPECT_EQ(token, "fixture:ada@example.com#1");
    const HalcyraIssuedCredential credential = resultOf(backend.issueSyncedCredential(token, none));
    // The credential's identifier is its serial as text, and its secret is the token form with an
    // hxc_ prefix.
    EXPECT_EQ(credential, (HalcyraIssuedCredential { "2", "hxc_fixture:ada@example.com#2" }));
    const HalcyraSignedIn synced
        = resultOf(backend.signInWithSyncedCredential(credential.credential, "c", "Mac", none));
    EXPECT_EQ(synced.token, "fixture:ada@example.com#3");
    // The synced sign-in returns the first registration of the lower-cased address, the same
    // account the email sign-in made.
    EXPECT_EQ(synced.account, FixtureBackend::account("ada@example.com", 0));

    // The web code exchange ignores its code and verifier and always signs in the fixture's
    // webAddress.
    const HalcyraSignedIn web = resultOf(backend.exchangeCode("code", "verifier", "c", "Mac", none));
    EXPECT_EQ(web.account.email, FixtureBackend::webAddress);
    EXPECT_EQ(
        resultOf(backend.signInWithPasskey("fixture", {}, "Mac", none)).account.email, FixtureBackend::passkeyAddress);
    EXPECT_EQ(resultOf(backend.signInWithApple({}, "nonce", "Mac", none)).account.email, FixtureBackend::appleAddress);
    // Six issues in all: email #1, credential #2, synced #3, web #4, passkey #5 and the Apple
    // sign-in #6.
    EXPECT_EQ(backend.state().issued, 6);
}

// Which tokens the service accepts after each way of ending a session.
TEST(FixtureBackendTest, RevocationAndTokenForms)
{
    FixtureBackend backend;
    const QString first = signIn(backend, "ada@example.com");
    const QString credential = resultOf(backend.issueSyncedCredential(first, none)).credential;
    const QString other = signIn(backend, "bo@example.com");
    // A token counts as accepted when a snapshot made with it returns; otherwise the HalcyraError
    // code is the result.
    auto accepted = [&](const QString& token) {
        return outcome([&] { resultOf(backend.snapshot(token, "corvia", std::nullopt, none)); });
    };

    // A plain sign-out leaves the token valid.
    resultOf(backend.signOut(first, none));
    // After a plain sign-out both the serial form and the bare form without a serial still work.
    EXPECT_EQ(accepted(first), "ok");
    EXPECT_EQ(accepted("fixture:ada@example.com"), "ok");

    struct Case {
        const char* token;
        const char* outcome;
    };
    // An empty address, an empty token, a foreign prefix and a synced credential used as a token
    // are all refused.
    const Case malformed[] = {
        { "fixture:#3", "unauthorized" },
        { "fixture:", "unauthorized" },
        { "bearer ada@example.com", "unauthorized" },
        { "hxc_fixture:ada@example.com#2", "unauthorized" },
    };
    for (const Case& test : malformed)
        EXPECT_EQ(accepted(test.token), test.outcome) << test.token;
    // A session token passed where a synced credential is expected is reported as a revoked
    // credential.
    EXPECT_EQ(outcome([&] { resultOf(backend.signInWithSyncedCredential(first, "c", "Mac", none)); }),
        "synced_credential_revoked");

    // Signing out everywhere revokes every form of this address's token and its synced credential,
    // but not another address's token.
    resultOf(backend.signOutEverywhere(first, none));
    for (const QString& revoked : { first, QStringLiteral("fixture:ada@example.com") })
        EXPECT_EQ(accepted(revoked), "unauthorized") << revoked.toStdString();
    EXPECT_EQ(outcome([&] { resultOf(backend.signInWithSyncedCredential(credential, "c", "Mac", none)); }),
        "synced_credential_revoked");
    EXPECT_EQ(accepted(other), "ok");
    // The address signs in again with a fresh token and the same account.
    const QString again = signIn(backend, "ada@example.com");
    EXPECT_EQ(accepted(again), "ok");
}

TEST(FixtureBackendTest, DeletionChangesTheIdentifierAndEmptiesUsage)
{
    FixtureBackend backend;
    const QString ada = signIn(backend, "ada@example.com");
    const QString bo = signIn(backend, "bo@example.com");
    // Each snapshot of a catalogue app records when that app was last used.
    resultOf(backend.snapshot(bo, "tallyway", std::nullopt, none));
    resultOf(backend.snapshot(ada, "corvia", std::nullopt, none));
    // An identifier the catalogue does not know records nothing.
    resultOf(backend.snapshot(ada, "unknown", std::nullopt, none));
    // Two entries: one per known app used, with the unknown identifier leaving nothing.
    EXPECT_EQ(backend.state().usage.size(), 2u);
    // The list always has every catalogue app, used or not.
    const QList<HalcyraAppInfo> before = resultOf(backend.apps(ada, none));
    ASSERT_EQ(before.size(), HalcyraCatalog::apps().size());
    for (const HalcyraAppInfo& app : before) {
        SCOPED_TRACE(app.id.toStdString());
        // Only the two apps snapshotted above carry a last-used time.
        EXPECT_EQ(app.lastUsedAt.has_value(), app.id == "corvia" || app.id == "tallyway");
        // An app counts as released exactly when it has a bundle identifier.
        EXPECT_EQ(app.released, app.bundleId.has_value());
    }

    // Deleting the account invalidates its token and empties the usage of every account.
    resultOf(backend.deleteAccount(ada, none));
    EXPECT_EQ(outcome([&] { resultOf(backend.apps(ada, none)); }), "unauthorized");
    // Every app's usage is gone, Bo's included.
    for (const HalcyraAppInfo& app : resultOf(backend.apps(bo, none)))
        EXPECT_EQ(app.lastUsedAt, std::nullopt) << app.id.toStdString();
    const QString next = signIn(backend, "ada@example.com");
    const HalcyraSnapshot snapshot = resultOf(backend.snapshot(next, "corvia", std::nullopt, none));
    // Signing up again after the deletion gives the address's second registration, which has a new
    // identifier.
    EXPECT_EQ(snapshot.account, FixtureBackend::account("ada@example.com", 1));
    EXPECT_NE(snapshot.account.id, FixtureBackend::account("ada@example.com", 0).id);
}

TEST(FixtureBackendTest, HandoffCodeSignsInOnce)
{
    FixtureBackend backend;
    const QString code = QStringLiteral("handoff:ada@example.com#link-1");
    // Previewing a handoff code does not spend it, so the second preview still works.
    EXPECT_EQ(resultOf(backend.previewHandoff(code, "c", none)).email, "ada@example.com");
    EXPECT_EQ(resultOf(backend.previewHandoff(code, "c", none)).email, "ada@example.com");
    // Signing in with the code spends it; afterwards it fails like a code with no address or a
    // non-handoff token.
    EXPECT_EQ(resultOf(backend.signInWithHandoff(code, "c", "Mac", none)).account.email, "ada@example.com");
    for (const QString& spent : { code, QStringLiteral("handoff:#x"), QStringLiteral("fixture:ada@example.com") }) {
        SCOPED_TRACE(spent.toStdString());
        try {
            resultOf(backend.signInWithHandoff(spent, "c", "Mac", none));
            ADD_FAILURE() << "signed in";
        } catch (const HalcyraError& error) {
            EXPECT_EQ(error.code(), "handoff_expired");
            EXPECT_EQ(error.message(), "This link has expired. Open the app again from your Halcyra account.");
        }
    }
    // Another code of the same address is still good.
    EXPECT_EQ(outcome([&] { resultOf(backend.signInWithHandoff("handoff:ada@example.com", "c", "Mac", none)); }), "ok");
}

TEST(FixtureBackendTest, SwitchesOfTheState)
{
    FixtureBackend backend;
    const QString token = signIn(backend, "ada@example.com");
    // Every sign-in method is on by default.
    EXPECT_EQ(resultOf(backend.signInMethods("c", none)), (HalcyraSignInMethods { true, true, true, true }));

    // change gives the test direct write access to the backend's State.
    backend.change([](FixtureBackend::State& state) {
        state.appleSignIn = false;
        state.emailCode = false;
        // The names map gives the address's account a display name, which later snapshots report.
        state.names["ada@example.com"] = "Ada";
    });
    // With the Apple and email switches off, only the second field stays true, so the fourth
    // follows one of those two switches.
    EXPECT_EQ(resultOf(backend.signInMethods("c", none)), (HalcyraSignInMethods { false, true, false, false }));
    EXPECT_EQ(outcome([&] { resultOf(backend.signInWithApple({}, "n", "Mac", none)); }), "apple_sign_in_unavailable");
    EXPECT_EQ(resultOf(backend.snapshot(token, "corvia", std::nullopt, none)).account.name, "Ada");

    // Offline comes before every other check, and only where the service must answer.
    backend.change([](FixtureBackend::State& state) { state.offline = true; });
    // Each call is given an invalid token or code, yet all of them report offline, showing that
    // offline is checked before the input.
    const std::pair<const char*, std::function<void()>> calls[] = {
        { "snapshot", [&] { resultOf(backend.snapshot("fixture:#1", "corvia", std::nullopt, none)); } },
        { "signInMethods", [&] { resultOf(backend.signInMethods("c", none)); } },
        { "issueSyncedCredential", [&] { resultOf(backend.issueSyncedCredential("bad", none)); } },
        { "signInWithSyncedCredential",
            [&] { resultOf(backend.signInWithSyncedCredential("bad", "c", "Mac", none)); } },
        { "previewHandoff", [&] { resultOf(backend.previewHandoff("bad", "c", none)); } },
        { "signInWithHandoff", [&] { resultOf(backend.signInWithHandoff("bad", "c", "Mac", none)); } },
        { "apps", [&] { resultOf(backend.apps("bad", none)); } },
        { "signOutEverywhere", [&] { resultOf(backend.signOutEverywhere("bad", none)); } },
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(outcome(call), "offline") << name;
    // Email sign-in still answers while offline and takes serial #2, since only #1 was issued
    // before.
    EXPECT_EQ(signIn(backend, "bo@example.com"), "fixture:bo@example.com#2");
}

TEST(FixtureBackendTest, PasskeyChallenges)
{
    FixtureBackend backend;
    // The sign-in challenge is fixed: a constant 32-byte challenge and no user fields.
    EXPECT_EQ(resultOf(backend.passkeySignInChallenge(none)),
        (PasskeyChallenge { "fixture", QByteArray(32, '\x01'), std::nullopt, std::nullopt }));
    const QString token = signIn(backend, "ada@example.com");
    const PasskeyChallenge registration = resultOf(backend.passkeyRegistrationChallenge(token, none));
    EXPECT_EQ(registration.challenge, QByteArray(32, '\x02'));
    // The registration challenge names the user by the account identifier's RFC 4122 bytes and by
    // the address.
    EXPECT_EQ(registration.userID, FixtureBackend::account("ada@example.com", 0).id.toRfc4122());
    EXPECT_EQ(registration.userName, "ada@example.com");
    EXPECT_EQ(outcome([&] { resultOf(backend.passkeyRegistrationChallenge("fixture:", none)); }), "unauthorized");
    // A token with no address and an unknown token are both refused.
    EXPECT_EQ(outcome([&] { resultOf(backend.addPasskey("x", "fixture", {}, {}, none)); }), "unauthorized");
}

TEST(FixtureBackendTest, GatewayOfTheFixtureWorld)
{
    auto backend = std::make_shared<FixtureBackend>();
    // Only the exact lower-case value marks the gateway as down; a different case or an absent
    // variable leaves it up.
    const std::pair<const char*, bool> cases[] = { { "down", true }, { "Down", false }, { "", false } };
    for (const auto& [value, down] : cases) {
        QProcessEnvironment environment;
        // An empty value stands for leaving the variable out of the environment altogether.
        if (*value)
            environment.insert(FixtureGateway::downVariable, QString::fromLatin1(value));
        // A new gateway is built on each pass, all sharing the same backend, and each starts with
        // a fixed reply and nothing served.
        const auto gateway = FixtureGateway::forFixtureWorld(backend, environment);
        EXPECT_EQ(gateway->state().down, down) << value;
        EXPECT_EQ(gateway->state().reply, "Done.");
        EXPECT_EQ(gateway->state().served, 0);
        EXPECT_EQ(gateway->backend(), backend);
    }
}

} // namespace

namespace {

// Lets the pool's answers reach the account object until `done` holds, up to the hang ceiling.
bool settleUntil(const std::function<bool()>& done)
{
    // The hang ceiling bounds the wait, so a condition that never holds fails the test instead of
    // hanging it.
    const QDeadlineTimer hang(HalcyraTesting::hangCeilingMilliseconds);
    while (!done() && !hang.hasExpired()) {
        // Delivers queued events, such as the results of finished work, for up to 10 ms per pass.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A short sleep keeps the loop from spinning while nothing is queued.
        QThread::msleep(2);
    }
    // Checks once more after the deadline, so the result reflects the state at the very end.
    return done();
}

TEST(FixtureWorldTest, StartsSignedInAsTheNamedAddress)
{
    QTemporaryDir folder;
    QProcessEnvironment environment;
    // The address is given in mixed case; the account and the token use its lower-cased form.
    environment.insert(QStringLiteral("TREVIK_AX_HALCYRA_ACCOUNT"), QStringLiteral("Ada@Example.com"));
    environment.insert(QStringLiteral("TREVIK_AX_HALCYRA_NAME"), QStringLiteral("Mira Tallis"));
    HalcyraConfiguration configuration;
    configuration.appID = QStringLiteral("corvia");
    std::unique_ptr<Halcyra> halcyra = FixtureWorld::make(
        configuration, environment, Platform::UserDefaults(folder.filePath(QStringLiteral("defaults.ini"))));
    ASSERT_TRUE(halcyra->fixtureGateway());
    EXPECT_FALSE(halcyra->fixtureGateway()->state().down);

    // Signing in from the environment happens within start, so phase and token are set at once,
    // with no serial in the token.
    halcyra->start();
    EXPECT_EQ(halcyra->phase(), Halcyra::Phase::signedIn);
    EXPECT_EQ(halcyra->credentials().token(), QStringLiteral("fixture:ada@example.com"));
    // The display name arrives asynchronously, so the test waits for it before comparing the whole
    // account.
    ASSERT_TRUE(settleUntil([&] { return halcyra->account() && halcyra->account()->name; }));
    const HalcyraAccount expected { FixtureBackend::account("ada@example.com", 0).id, "ada@example.com", "Mira Tallis",
        false };
    EXPECT_EQ(halcyra->account(), expected);
    // Waits for background tasks to finish before the Halcyra object and the temporary folder go
    // away.
    EXPECT_TRUE(settleUntil([&] { return !halcyra->hasRunningTasks(); }));
}

TEST(FixtureWorldTest, MakeReachesItOnlyWithOverridesInTestMode)
{
    // After install, Halcyra::make uses the fixture world only when overrides are allowed and the
    // test mode variable is "1".
    FixtureWorld::install();
    struct Case {
        bool overrides;
        const char* mode;
        bool fixture;
    };
    const Case cases[] = { { true, "1", true }, { false, "1", false }, { true, "0", false } };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.overrides << " " << test.mode);
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("TREVIK_UI_TEST_MODE"), QString::fromLatin1(test.mode));
        const std::unique_ptr<Halcyra> halcyra
            = Halcyra::make(QStringLiteral("corvia"), std::nullopt, environment, test.overrides, nullptr);
        EXPECT_EQ(halcyra->fixtureGateway() != nullptr, test.fixture);
    }
}

} // namespace
