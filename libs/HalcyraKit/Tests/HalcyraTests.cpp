/*
 * Runs the account object through scripted worlds and checks what it concludes at start, on
 * refresh, on sign-in and on rejection. Each test sets the World's keychain session, signed-out
 * marker, synced credential, cache and backend answers, then calls world.started(). After that it
 * resolves or fails pending backend requests and lets coroutines run with settle, finish or drain.
 * It checks the phase, snapshot, account, token, signals, the accounts reported to the hook and
 * the requests and keychain writes recorded in the journal. Tasks returned by refresh and signedIn
 * must be kept alive until world.finish runs them to completion.
 */
#include "HalcyraWorld.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <semaphore>

using namespace HalcyraKit;
using Phase = Halcyra::Phase;

namespace {

// The first state comes from the keychain and the cache alone; the refresh it starts is the
// only thing that asks the service.
TEST(HalcyraStartTest, FirstStateFromKeychainAndCache)
{
    // valid is the signed-in account's own renamed snapshot, foreign is a snapshot of account B
    // while the session is A's, and corrupt is a JSON object cut off so it cannot decode.
    enum class Cache { valid, foreign, corrupt };
    // The changed display name makes the cached account differ from accountA, so the checks can
    // tell a cached account from one taken from the session.
    const HalcyraSnapshot cachedA { renamed(accountA, QStringLiteral("Ada Cached")) };
    // The first four fields set up the world; the last three are what the object must show right
    // after start, with firstRequest being the backend journal entry without its prefix.
    struct Case {
        const char* name;
        bool session;
        bool marker;
        bool credential;
        Cache cache;
        Phase phase;
        bool cachedSnapshot;
        QString firstRequest;
    };
    // With a session the phase is signedIn whatever else is stored, and the cache is shown only
    // when it is the session's own. Without a session a marker wins over a credential. Unmarked
    // with a credential gives loading with a synced sign-in started, and nothing at all gives
    // signedOut with sign-in methods asked for.
    const Case cases[] = {
        { "session, own cache", true, false, false, Cache::valid, Phase::signedIn, true, "snapshot token-a" },
        { "session, another account's cache", true, false, true, Cache::foreign, Phase::signedIn, false,
            "snapshot token-a" },
        { "session, corrupt cache", true, true, true, Cache::corrupt, Phase::signedIn, false, "snapshot token-a" },
        { "marked, credential", false, true, true, Cache::valid, Phase::signedOut, false,
            "signInMethods com.vexlo.corvia" },
        { "unmarked, credential", false, false, true, Cache::corrupt, Phase::loading, false,
            "signInWithSyncedCredential synced-a" },
        { "nothing", false, false, false, Cache::foreign, Phase::signedOut, false, "signInMethods com.vexlo.corvia" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh World per case keeps keychain, cache and journal state from leaking between
        // rows.
        World world;
        if (test.session)
            world.sessions->session = sessionA;
        world.sessions->marked = test.marker;
        if (test.credential)
            world.synced->credential = credentialA;
        const QByteArray cached = test.cache == Cache::valid ? encoded(cachedA)
            : test.cache == Cache::foreign                   ? encoded(HalcyraSnapshot { accountB })
                                                             : QByteArray("{\"account\": 4");
        // The cache is written before start, so start can only see what is already stored.
        world.cache.setValue(Halcyra::snapshotKey, cached);

        // The checks that follow read the state before any backend answer is resolved, so
        // everything they see comes from local stores.
        Halcyra& halcyra = world.started();

        EXPECT_EQ(halcyra.phase(), test.phase);
        EXPECT_EQ(halcyra.snapshot(), test.cachedSnapshot ? std::optional(cachedA) : std::nullopt);
        // Without a session there is no account. A shown cache supplies its renamed account;
        // otherwise the expected account is accountA itself.
        const std::optional<HalcyraAccount> expected = !test.session ? std::nullopt
            : test.cachedSnapshot                                    ? std::optional(cachedA.account)
                                                                     : std::optional(accountA);
        EXPECT_EQ(halcyra.account(), expected);
        // Exactly one report reaches the hook at start, and it carries the same account the object
        // shows.
        EXPECT_EQ(world.reported, QList { expected });
        EXPECT_EQ(halcyra.credentials().token(), test.session ? std::optional(sessionA.token) : std::nullopt);
        ASSERT_FALSE(world.journal->entries.isEmpty());
        // Backend requests appear in the journal with a "backend." prefix followed by the call and
        // its argument, and the first must be the one the row names.
        EXPECT_EQ(world.journal->entries.first(), QStringLiteral("backend.") + test.firstRequest);
        // A value that is not ours is read as none and left where it is.
        EXPECT_EQ(world.cache.value(Halcyra::snapshotKey).toByteArray(), cached);
    }
}

// A refresh for token-a is in flight when a sign-in with B replaces the session. The old answer
// must not overwrite B, and only an answer for token-b is cached.
TEST(HalcyraRefreshTest, AccountResponseAfterSignInReplacedTheSessionIsDropped)
{
    World world;
    world.sessions->session = sessionA;
    Halcyra& halcyra = world.started();
    ASSERT_TRUE(world.backend->pending(QStringLiteral("snapshot")));

    // The sign-in starts its own snapshot request for token-b, alongside the one start made for
    // token-a.
    QCoro::Task<> signingIn = halcyra.signedIn(HalcyraSignedIn { sessionB.token, accountB });
    settle();
    EXPECT_EQ(world.backend->arguments(QStringLiteral("snapshot")), (QStringList { "token-a", "token-b" }));

    // The answer is renamed so that, had it been accepted, the snapshot would no longer equal
    // accountB.
    world.backend->resolve(QStringLiteral("snapshot"), HalcyraSnapshot { renamed(accountA, QStringLiteral("Late")) });
    settle();
    EXPECT_EQ(halcyra.snapshot(), HalcyraSnapshot { accountB });
    EXPECT_EQ(halcyra.account(), accountB);
    // Nothing is cached while the only snapshot shown came from the sign-in itself.
    EXPECT_FALSE(world.cache.contains(Halcyra::snapshotKey));

    const HalcyraSnapshot received { renamed(accountB, QStringLiteral("Bo")) };
    world.backend->resolve(QStringLiteral("snapshot"), received);
    world.finish(signingIn);
    EXPECT_EQ(halcyra.snapshot(), received);
    // The cache holds the compact JSON with the identifier in upper case.
    const QByteArray cached = world.cache.value(Halcyra::snapshotKey).toByteArray();
    // The streamed bytes are printed on failure so a mismatch in key order or case is visible.
    EXPECT_TRUE(cached.contains("\"id\":\"7C9E6679-7425-40DE-944B-E07FC1F90AE7\"")) << cached.constData();
    // Parsing the cached bytes straight back with nlohmann must give the accepted snapshot, so the
    // cache uses the same JSON coding as the type.
    EXPECT_EQ(nlohmann::json::parse(cached.toStdString()).get<HalcyraSnapshot>(), received);

    // The sign-in asked for a synced credential; the accepted response does not ask again.
    world.backend->resolve(
        QStringLiteral("issueSyncedCredential"), HalcyraIssuedCredential { QStringLiteral("c1"), "synced-b" });
    // After settling, the count stays at one: accepting the snapshot did not start a second
    // credential request.
    settle();
    EXPECT_EQ(world.backend->count(QStringLiteral("issueSyncedCredential")), 1);
    // The stored credential pairs the issued secret with account B's id and email, not with the
    // request's first field.
    EXPECT_EQ(world.synced->credential, (HalcyraSyncedCredential { "synced-b", accountB.id, accountB.email }));
}

// Another app removed the session: the device is marked (or, when the marker cannot be written,
// loses its synced credential), the object ends signed out and does not sign itself back in.
TEST(HalcyraRefreshTest, AnotherAppSignsOut)
{
    // otherAppMarked is whether the marker is already set when the session disappears; markerFails
    // makes writing the marker fail.
    struct Case {
        const char* name;
        bool otherAppMarked;
        bool markerFails;
    };
    for (const Case test : { Case { "unmarked", false, false }, Case { "already marked", true, false },
             Case { "marker refused", false, true } }) {
        SCOPED_TRACE(test.name);
        World world;
        world.sessions->session = sessionA;
        world.synced->credential = credentialA;
        world.sessions->markerFails = test.markerFails;
        // A responder answers every snapshot request by itself, so drain can bring the object to
        // signedIn without manual resolves.
        world.backend->answer(QStringLiteral("snapshot"), [] { return HalcyraSnapshot { accountA }; });
        Halcyra& halcyra = world.started();
        world.drain();
        ASSERT_EQ(halcyra.phase(), Phase::signedIn);

        // The session vanishes from the keychain behind the object's back, as another app's
        // sign-out would leave it.
        world.sessions->session.reset();
        world.sessions->marked = test.otherAppMarked;
        // The spy is attached after start so it only counts changes caused by this refresh.
        QSignalSpy accountChanges(&halcyra, &Halcyra::accountChanged);
        QCoro::Task<> refreshing = halcyra.refresh();
        // With no session the refresh asks for sign-in methods, and it cannot finish until that
        // request is answered.
        world.backend->resolve(QStringLiteral("signInMethods"), HalcyraSignInMethods { true, true, false, true });
        world.finish(refreshing);

        // The marker write is attempted in every case, even when the marker is already set or the
        // write will fail.
        EXPECT_TRUE(world.journal->contains(QStringLiteral("markSignedOut true")));
        // When the marker cannot be written, the synced credential is removed instead, so the
        // device still cannot sign itself back in.
        EXPECT_EQ(world.sessions->marked, !test.markerFails);
        EXPECT_EQ(world.synced->credential.has_value(), !test.markerFails);
        EXPECT_EQ(halcyra.phase(), Phase::signedOut);
        EXPECT_EQ(halcyra.snapshot(), std::nullopt);
        EXPECT_EQ(halcyra.account(), std::nullopt);
        EXPECT_GE(accountChanges.count(), 1);
        EXPECT_EQ(halcyra.signInMethods(), (HalcyraSignInMethods { true, true, false, true }));
        // Although a synced credential may remain, no synced sign-in is tried after the sign-out.
        EXPECT_EQ(world.backend->count(QStringLiteral("signInWithSyncedCredential")), 0);
        EXPECT_EQ(halcyra.credentials().token(), std::nullopt);
    }
}

// The cache holds B's snapshot while A is signed in, so start hides it as foreign. Once the
// keychain holds B's session, the refresh adopts B and shows that same cache.
TEST(HalcyraRefreshTest, AnotherAccountsSessionIsAdoptedWithItsCachedSnapshot)
{
    World world;
    world.sessions->session = sessionA;
    const HalcyraSnapshot cachedB { renamed(accountB, QStringLiteral("Bo Cached")) };
    world.cache.setValue(Halcyra::snapshotKey, encoded(cachedB));
    Halcyra& halcyra = world.started();
    EXPECT_EQ(halcyra.snapshot(), std::nullopt);

    world.sessions->session = sessionB;
    QCoro::Task<> refreshing = halcyra.refresh();
    // These checks run before any answer is resolved: the adoption and the cached snapshot are in
    // place before the refresh waits on the service.
    EXPECT_EQ(halcyra.phase(), Phase::signedIn);
    EXPECT_EQ(halcyra.snapshot(), cachedB);
    EXPECT_EQ(halcyra.account(), cachedB.account);
    EXPECT_EQ(halcyra.credentials().token(), sessionB.token);
    // One snapshot request is still open for the start's token-a and one for the adopted token-b.
    EXPECT_EQ(world.backend->arguments(QStringLiteral("snapshot")), (QStringList { "token-a", "token-b" }));

    // The first refresh's answer for the session that has gone changes nothing.
    world.backend->resolve(QStringLiteral("snapshot"), HalcyraSnapshot { accountA });
    settle();
    EXPECT_EQ(halcyra.snapshot(), cachedB);
    // The second resolve answers the token-b request, and only then does the fresh snapshot
    // replace the cached one.
    world.backend->resolve(QStringLiteral("snapshot"), HalcyraSnapshot { accountB });
    world.finish(refreshing);
    EXPECT_EQ(halcyra.snapshot(), HalcyraSnapshot { accountB });
    // Switching to another app's session is not a sign-out, so no marker is written.
    EXPECT_FALSE(world.journal->contains(QStringLiteral("markSignedOut true")));
}

// The service rejects the token: what the device keeps depends on what the keychain holds.
TEST(HalcyraRefreshTest, UnauthorizedEndsOrHandsOverTheSession)
{
    // otherAppSession puts B's session in the keychain before the rejection arrives.
    // conditionalDeleteLeaves makes the token-matched delete leave the session in place. marked
    // and unconditionalDelete are the expected results.
    struct Case {
        const char* name;
        bool otherAppSession;
        bool conditionalDeleteLeaves;
        bool marked;
        bool unconditionalDelete;
    };
    // Only when the keychain still holds the rejected token is the device marked signed out. A
    // plain delete follows only when the token-matched delete left the session behind.
    const Case cases[] = {
        { "another app's session", true, false, false, false },
        { "same token", false, false, true, false },
        { "same token, conditional delete left it", false, true, true, true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        World world;
        world.sessions->session = sessionA;
        world.sessions->conditionalDeleteLeaves = test.conditionalDeleteLeaves;
        world.cache.setValue(Halcyra::snapshotKey, encoded(HalcyraSnapshot { accountA }));
        Halcyra& halcyra = world.started();
        // The swap happens after start, so the pending snapshot request still carries token-a.
        if (test.otherAppSession)
            world.sessions->session = sessionB;

        // The rejection answers the token-a request and is the only thing that triggers the
        // handling checked below.
        world.backend->fail(QStringLiteral("snapshot"), HalcyraError::unauthorized());
        settle();

        EXPECT_EQ(world.journal->contains(QStringLiteral("markSignedOut true")), test.marked);
        EXPECT_EQ(world.sessions->marked, test.marked);
        // The token-matched delete for the rejected token is issued in every case; it is what
        // spares B's session.
        EXPECT_TRUE(world.journal->contains(QStringLiteral("removeIfToken token-a")));
        // The journal entry "remove" is the unconditional delete, expected only when the
        // token-matched one did not take effect.
        EXPECT_EQ(world.journal->contains(QStringLiteral("remove")), test.unconditionalDelete);
        // Whatever path is taken, every keychain lease taken during the handling has been
        // released.
        EXPECT_EQ(world.journal->leasesHeld, 0);
        // A session from another app is adopted rather than ended, and a fresh snapshot is asked
        // for with its token.
        if (test.otherAppSession) {
            EXPECT_EQ(world.sessions->session, sessionB);
            EXPECT_EQ(halcyra.phase(), Phase::signedIn);
            EXPECT_EQ(halcyra.account(), accountB);
            EXPECT_EQ(world.backend->arguments(QStringLiteral("snapshot")), (QStringList { "token-a", "token-b" }));
        } else {
            EXPECT_EQ(world.sessions->session, std::nullopt);
            EXPECT_EQ(halcyra.phase(), Phase::signedOut);
            EXPECT_EQ(halcyra.snapshot(), std::nullopt);
            EXPECT_FALSE(world.cache.contains(Halcyra::snapshotKey));
            // Ending the session leads to asking for sign-in methods, as a signed-out start would.
            EXPECT_TRUE(world.backend->pending(QStringLiteral("signInMethods")));
        }
    }
}

// An offline failure leaves the session, phase and account as they were and only sets
// isUnreachable. The next answered refresh clears it again.
TEST(HalcyraRefreshTest, FailuresOtherThanRejectionOnlyMarkTheServiceUnreachable)
{
    World world;
    world.sessions->session = sessionA;
    Halcyra& halcyra = world.started();
    world.backend->fail(QStringLiteral("snapshot"), HalcyraError::offline());
    settle();
    EXPECT_TRUE(halcyra.isUnreachable());
    EXPECT_EQ(halcyra.phase(), Phase::signedIn);
    EXPECT_EQ(halcyra.account(), accountA);

    QCoro::Task<> refreshing = halcyra.refresh();
    world.backend->resolve(QStringLiteral("snapshot"), HalcyraSnapshot { accountA });
    world.finish(refreshing);
    EXPECT_FALSE(halcyra.isUnreachable());
}

// A keychain that does not answer decides nothing: the object stays loading, asks the service
// nothing and writes no marker; every refresh asks the keychain again, and its answer brings
// the state start would have taken.
TEST(HalcyraKeychainTest, NothingIsConcludedUntilTheKeychainAnswers)
{
    // firstRequest is the backend request expected once the keychain finally answers, matching
    // what start would have asked for.
    struct Case {
        const char* name;
        bool session;
        Phase phase;
        QString firstRequest;
    };
    const Case cases[] = {
        { "session", true, Phase::signedIn, "snapshot token-a" },
        { "nothing", false, Phase::signedOut, "signInMethods com.vexlo.corvia" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        World world;
        if (test.session)
            world.sessions->session = sessionA;
        // The keychain is told not to answer loads, so start cannot learn whether a session
        // exists.
        world.sessions->answering = false;
        Halcyra& halcyra = world.started();
        // settle gives start's pending work a chance to run, so the checks see the state after the
        // keychain failed to answer.
        settle();
        EXPECT_EQ(halcyra.phase(), Phase::loading);
        EXPECT_TRUE(halcyra.isKeychainUnresponsive());
        // An empty journal means no backend request, no marker write and no keychain write
        // happened.
        EXPECT_EQ(world.journal->entries, QStringList {});

        // A refresh while the keychain stays silent completes but concludes nothing new.
        QCoro::Task<> stillSilent = halcyra.refresh();
        world.finish(stillSilent);
        EXPECT_EQ(halcyra.phase(), Phase::loading);
        EXPECT_TRUE(halcyra.isKeychainUnresponsive());
        EXPECT_EQ(world.journal->entries, QStringList {});

        world.sessions->answering = true;
        // The spy is attached just before the keychain answers, so its single count is the flag
        // falling back to false.
        QSignalSpy unresponsive(&halcyra, &Halcyra::isKeychainUnresponsiveChanged);
        QCoro::Task<> answered = halcyra.refresh();
        settle();
        EXPECT_EQ(halcyra.phase(), test.phase);
        EXPECT_FALSE(halcyra.isKeychainUnresponsive());
        EXPECT_EQ(unresponsive.count(), 1);
        ASSERT_FALSE(world.journal->entries.isEmpty());
        EXPECT_EQ(world.journal->entries.first(), QStringLiteral("backend.") + test.firstRequest);
    }
}

// A keyring that stops answering signs nobody out: the session stays, the service is not asked,
// and the next refresh after the keyring answers again goes on as usual.
TEST(HalcyraKeychainTest, AKeychainThatStopsAnsweringSignsNobodyOut)
{
    // Snapshot requests are answered automatically and credential issuing fails as offline, so
    // drain settles the object fully before the keychain goes quiet.
    World world;
    world.sessions->session = sessionA;
    world.backend->answer(QStringLiteral("snapshot"), [] { return std::any(HalcyraSnapshot { accountA }); });
    world.backend->answer(QStringLiteral("issueSyncedCredential"), []() -> std::any { throw HalcyraError::offline(); });
    Halcyra& halcyra = world.started();
    world.drain();
    ASSERT_EQ(halcyra.phase(), Phase::signedIn);
    // Clearing the journal lets the later checks see only what the silent and answered refreshes
    // do.
    world.journal->entries.clear();

    world.sessions->answering = false;
    QCoro::Task<> silent = halcyra.refresh();
    world.finish(silent);
    EXPECT_TRUE(halcyra.isKeychainUnresponsive());
    EXPECT_EQ(halcyra.phase(), Phase::signedIn);
    EXPECT_EQ(halcyra.account(), accountA);
    EXPECT_EQ(halcyra.credentials().token(), sessionA.token);
    // The silent refresh neither calls the service nor touches the keychain, and the session
    // already held is kept.
    EXPECT_EQ(world.journal->entries, QStringList {});

    world.sessions->answering = true;
    QCoro::Task<> answered = halcyra.refresh();
    world.finish(answered);
    EXPECT_FALSE(halcyra.isKeychainUnresponsive());
    EXPECT_EQ(halcyra.phase(), Phase::signedIn);
    // With the keychain back, the refresh asks for the account again with the same token and
    // writes no marker.
    EXPECT_TRUE(world.journal->contains(QStringLiteral("backend.snapshot token-a")));
    EXPECT_FALSE(world.journal->contains(QStringLiteral("markSignedOut true")));
}

// A store that may wait (a keyring service) is read away from the GUI thread: start returns
// with the object loading, a refresh meanwhile reads nothing on the GUI thread, and the state
// arrives with the keychain's answer.
TEST(HalcyraKeychainTest, AKeychainThatMayWaitIsReadAwayFromTheGuiThread)
{
    World world;
    world.sessions->session = sessionA;
    // waits tells the object that this store may block, which is what moves the load off the GUI
    // thread.
    world.sessions->waits = true;
    // The semaphore starts empty; the keyring's answer is held back until the test releases it.
    std::binary_semaphore answer(0);
    std::atomic<bool> waiting = false;
    std::atomic<int> readsOnTheGuiThread = 0;
    // Every load calls this hook. On the GUI thread it only counts the read and returns at once;
    // on any other thread it blocks until released.
    world.sessions->duringLoad = [&] {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++readsOnTheGuiThread;
            return;
        }
        waiting = true;
        // The keyring answers when the test says so; the ceiling is for a test gone wrong.
        answer.try_acquire_for(std::chrono::seconds(60));
        waiting = false;
    };
    Halcyra& halcyra = world.started();
    EXPECT_EQ(halcyra.phase(), Phase::loading);
    // qWaitFor spins the event loop until the off-thread load is actually blocked inside the hook.
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.load(); }, 60000));

    // A refresh while the load is blocked must neither read the keychain on the GUI thread nor
    // leave the loading phase.
    QCoro::Task<> early = halcyra.refresh();
    world.finish(early);
    EXPECT_EQ(halcyra.phase(), Phase::loading);
    EXPECT_EQ(readsOnTheGuiThread, 0);

    // Releasing lets the blocked load return A's session on its own thread.
    answer.release();
    // The result is delivered back through the event loop, so the test waits for it rather than
    // checking once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return halcyra.phase() == Phase::signedIn; }, 60000));
    EXPECT_EQ(halcyra.account(), accountA);
    // Only after the keychain answered does the snapshot request for the session start.
    EXPECT_TRUE(world.backend->pending(QStringLiteral("snapshot")));
    EXPECT_FALSE(halcyra.isKeychainUnresponsive());
}

TEST(HalcyraSignedInTest, FailedSaveReleasesTheLeaseAndChangesNothing)
{
    World world;
    // Writing the session to the keychain fails, so the sign-in cannot be kept.
    world.sessions->saveFails = true;
    world.backend->answer(QStringLiteral("signInMethods"), [] { return HalcyraSignInMethods {}; });
    Halcyra& halcyra = world.started();
    world.drain();
    // The count is recorded after start settles, so any extra sign-in methods request caused by
    // the failed sign-in would show up.
    const int requests = world.backend->count(QStringLiteral("signInMethods"));

    QSignalSpy accountChanges(&halcyra, &Halcyra::accountChanged);
    std::optional<QString> failure;
    // failureOf awaits the sign-in and records its failure message in failure instead of letting
    // it escape.
    QCoro::Task<> signingIn = failureOf(halcyra.signedIn(HalcyraSignedIn { sessionB.token, accountB }), failure);
    world.finish(signingIn);
    // The failure is reported as a keychain failure, and the checks after it show no state was
    // taken from the sign-in.
    EXPECT_EQ(failure, QStringLiteral("keychain"));
    EXPECT_EQ(world.journal->leasesHeld, 0);
    EXPECT_EQ(halcyra.phase(), Phase::signedOut);
    EXPECT_EQ(halcyra.account(), std::nullopt);
    EXPECT_EQ(halcyra.credentials().token(), std::nullopt);
    EXPECT_EQ(accountChanges.count(), 0);
    EXPECT_EQ(world.backend->count(QStringLiteral("issueSyncedCredential")), 0);
    EXPECT_EQ(world.backend->count(QStringLiteral("signInMethods")), requests);
}

TEST(HalcyraSignedInTest, SignInClearsTheSignedOutMarker)
{
    World world;
    // A marker and a credential make start signed out, as in the start test's marked row.
    world.sessions->marked = true;
    world.synced->credential = credentialA;
    world.backend->answer(QStringLiteral("snapshot"), [] { return HalcyraSnapshot { accountA }; });
    Halcyra& halcyra = world.started();
    QCoro::Task<> signingIn = halcyra.signedIn(HalcyraSignedIn { sessionA.token, accountA });
    world.finish(signingIn);
    // Signing in clears the marker and stores the new session in the keychain.
    EXPECT_FALSE(world.sessions->marked);
    EXPECT_EQ(world.sessions->session, sessionA);

    // A refresh after the sign-in keeps the session and never writes the marker again.
    QCoro::Task<> refreshing = halcyra.refresh();
    world.finish(refreshing);
    EXPECT_EQ(halcyra.phase(), Phase::signedIn);
    EXPECT_EQ(world.journal->entries.count(QStringLiteral("markSignedOut true")), 0);
}

// The credential the service calls revoked goes only while it is still the one in the keychain.
TEST(HalcyraSyncedSignInTest, RevokedCredentialIsRemovedOnlyWhileUnchanged)
{
    // The same revocation is replayed once with the stored credential unchanged and once with it
    // replaced by a newer one.
    for (const bool replacedMeanwhile : { false, true }) {
        SCOPED_TRACE(replacedMeanwhile ? "replaced" : "unchanged");
        World world;
        world.synced->credential = credentialA;
        Halcyra& halcyra = world.started();
        // Unmarked with a credential, start is loading while the synced sign-in waits on the
        // service.
        ASSERT_EQ(halcyra.phase(), Phase::loading);
        const HalcyraSyncedCredential newer { QStringLiteral("synced-a2"), accountA.id, accountA.email };
        // The replacement happens while the service has not yet answered the sign-in that used
        // synced-a.
        if (replacedMeanwhile)
            world.synced->credential = newer;

        // The error carries the service's revocation code and a message, and fails the pending
        // synced sign-in.
        world.backend->fail(QStringLiteral("signInWithSyncedCredential"),
            HalcyraError(QStringLiteral("synced_credential_revoked"), QStringLiteral("Revoked.")));
        settle();

        // The credential-matched delete names the revoked secret in both runs; only the unchanged
        // store actually loses it.
        EXPECT_TRUE(world.journal->contains(QStringLiteral("synced.removeIfCredential synced-a")));
        EXPECT_EQ(world.synced->credential, replacedMeanwhile ? std::optional(newer) : std::nullopt);
        EXPECT_EQ(halcyra.phase(), Phase::signedOut);
        // No session was issued, so there is nothing to sign out at the service.
        EXPECT_EQ(world.backend->count(QStringLiteral("signOut")), 0);
    }
}

// A synced sign-in whose session the device does not keep is ended at the service again.
TEST(HalcyraSyncedSignInTest, SessionTheDeviceDoesNotTakeIsSignedOutAtTheService)
{
    World world;
    world.synced->credential = credentialA;
    Halcyra& halcyra = world.started();
    // Another app signs in with B while this one waits for the service.
    world.sessions->session = sessionB;
    // The service issues a new token for A, but by now the keychain holds another app's session
    // for B.
    world.backend->resolve(
        QStringLiteral("signInWithSyncedCredential"), HalcyraSignedIn { QStringLiteral("token-new"), accountA });
    settle();

    EXPECT_EQ(world.sessions->session, sessionB);
    EXPECT_EQ(halcyra.credentials().token(), sessionB.token);
    // The device keeps B and ends the unwanted new token at the service.
    EXPECT_EQ(world.backend->arguments(QStringLiteral("signOut")), QStringList { "token-new" });
    EXPECT_EQ(world.journal->leasesHeld, 0);

    // The refresh goes on with the adopted session once the service has answered the sign-out.
    world.backend->fail(QStringLiteral("signOut"), HalcyraError::offline());
    // Even a failed sign-out counts as answered, and the refresh continues.
    settle();
    EXPECT_EQ(halcyra.phase(), Phase::signedIn);
    EXPECT_EQ(halcyra.account(), accountB);
    // The account is asked for only with the adopted token, never with the discarded one.
    EXPECT_EQ(world.backend->arguments(QStringLiteral("snapshot")), QStringList { "token-b" });
}

// Start plus two refreshes give three snapshot requests, while the credential for token-a is asked
// for only once.
TEST(HalcyraBudgetTest, OneAccountRequestPerRefreshAndOneCredentialPerToken)
{
    World world;
    world.sessions->session = sessionA;
    world.backend->answer(QStringLiteral("snapshot"), [] { return HalcyraSnapshot { accountA }; });
    world.backend->answer(QStringLiteral("issueSyncedCredential"), [] {
        return HalcyraIssuedCredential { QStringLiteral("c1"), QStringLiteral("synced-new") };
    });
    Halcyra& halcyra = world.started();
    world.drain();
    for (int round = 0; round < 2; ++round) {
        QCoro::Task<> refreshing = halcyra.refresh();
        world.finish(refreshing);
    }
    world.drain();
    // The count of three means each refresh makes exactly one account request.
    EXPECT_EQ(world.backend->count(QStringLiteral("snapshot")), 3);
    EXPECT_EQ(world.backend->count(QStringLiteral("issueSyncedCredential")), 1);
    EXPECT_EQ(world.synced->credential, (HalcyraSyncedCredential { "synced-new", accountA.id, accountA.email }));
}

// The first answer fails as offline and the second succeeds, so with start and three refreshes
// asked ends at two.
TEST(HalcyraBudgetTest, SignInMethodsAreAskedUntilTheFirstSuccess)
{
    World world;
    int asked = 0;
    world.backend->answer(QStringLiteral("signInMethods"), [&asked]() -> std::any {
        if (++asked == 1)
            throw HalcyraError::offline();
        return HalcyraSignInMethods { false, true, true, false };
    });
    Halcyra& halcyra = world.started();
    world.drain();
    // A failed request leaves the methods unknown rather than empty.
    EXPECT_EQ(halcyra.signInMethods(), std::nullopt);
    for (int round = 0; round < 3; ++round) {
        QCoro::Task<> refreshing = halcyra.refresh();
        world.finish(refreshing);
    }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(halcyra.signInMethods(), (HalcyraSignInMethods { false, true, true, false }));
}

// Start begins a synced sign-in, and two refreshes issued before it is answered must wait on that
// same request.
TEST(HalcyraBudgetTest, OverlappingRefreshesShareOneSyncedSignIn)
{
    World world;
    world.synced->credential = credentialA;
    world.backend->answer(QStringLiteral("snapshot"), [] { return HalcyraSnapshot { accountA }; });
    Halcyra& halcyra = world.started();
    QCoro::Task<> second = halcyra.refresh();
    QCoro::Task<> third = halcyra.refresh();
    settle();
    EXPECT_EQ(world.backend->count(QStringLiteral("signInWithSyncedCredential")), 1);

    world.backend->resolve(QStringLiteral("signInWithSyncedCredential"), HalcyraSignedIn { sessionA.token, accountA });
    world.finish(second);
    world.finish(third);
    world.drain();
    EXPECT_EQ(world.backend->count(QStringLiteral("signInWithSyncedCredential")), 1);
    // The session is added to the keychain once, not once per waiting refresh.
    EXPECT_EQ(world.journal->entries.count(QStringLiteral("add token-a")), 1);
    EXPECT_EQ(world.sessions->session, sessionA);
    EXPECT_EQ(halcyra.phase(), Phase::signedIn);
    EXPECT_EQ(world.backend->count(QStringLiteral("signOut")), 0);
    // The credential the sign-in used is for this account already: none is asked for.
    EXPECT_EQ(world.backend->count(QStringLiteral("issueSyncedCredential")), 0);
}

TEST(HalcyraSignalTest, EqualSessionEmitsNothingButRewritesTheToken)
{
    World world;
    world.sessions->session = sessionA;
    world.backend->answer(QStringLiteral("snapshot"), [] { return HalcyraSnapshot { accountA }; });
    world.backend->answer(QStringLiteral("issueSyncedCredential"), [] {
        return HalcyraIssuedCredential { QStringLiteral("c1"), QStringLiteral("synced-new") };
    });
    Halcyra& halcyra = world.started();
    world.drain();

    // Overwriting the token by hand makes it differ from the session the object holds.
    halcyra.credentials().setToken(QStringLiteral("stale"));
    QSignalSpy sessionChanges(&halcyra, &Halcyra::sessionChanged);
    QSignalSpy accountChanges(&halcyra, &Halcyra::accountChanged);
    QSignalSpy phaseChanges(&halcyra, &Halcyra::phaseChanged);
    // Signing in again with the same session changes no state, so no signals are emitted.
    QCoro::Task<> signingIn = halcyra.signedIn(HalcyraSignedIn { sessionA.token, accountA });
    world.finish(signingIn);

    // The token is still rewritten from the session, undoing the stale value.
    EXPECT_EQ(halcyra.credentials().token(), sessionA.token);
    EXPECT_EQ(sessionChanges.count(), 0);
    EXPECT_EQ(accountChanges.count(), 0);
    EXPECT_EQ(phaseChanges.count(), 0);
}

TEST(HalcyraSignalTest, AccountIsReportedOncePerChangeAndAgainAfterARefusal)
{
    World world;
    // While accepting is false the hook refuses each report, so the same report is offered again
    // later.
    world.accepting = false;
    world.backend->answer(QStringLiteral("signInMethods"), [] { return HalcyraSignInMethods {}; });
    Halcyra& halcyra = world.started();
    world.drain();
    const auto refresh = [&] {
        QCoro::Task<> refreshing = halcyra.refresh();
        world.finish(refreshing);
    };
    // Refused: offered at start and at each later report.
    const qsizetype refused = world.reported.size();
    // Start reports at least once while refused, and a refresh reports again.
    EXPECT_GE(refused, 1);
    refresh();
    EXPECT_GT(world.reported.size(), refused);

    // The first refresh after accepting still reports, because the last report was refused; later
    // refreshes with no change add nothing.
    world.accepting = true;
    refresh();
    const qsizetype accepted = world.reported.size();
    refresh();
    refresh();
    EXPECT_EQ(world.reported.size(), accepted);
    // No sign-in ever happens here, so every report is of no account.
    for (const auto& account : world.reported)
        EXPECT_EQ(account, std::nullopt);
}

// Start and a later refresh both conclude no account; the second report is equal to the accepted
// first, so the hook is called once.
TEST(HalcyraSignalTest, TwoReportsOfNoAccountMakeOneHookCall)
{
    World world;
    world.backend->answer(QStringLiteral("signInMethods"), [] { return HalcyraSignInMethods {}; });
    Halcyra& halcyra = world.started();
    world.drain();
    QCoro::Task<> refreshing = halcyra.refresh();
    world.finish(refreshing);
    EXPECT_EQ(world.reported, QList<std::optional<HalcyraAccount>> { std::nullopt });
}

TEST(HalcyraIdentifyTest, HookPassesTheLowerCaseIdentifier)
{
    QList<std::optional<DiagnosticsAccount>> told;
    // The hook returns whatever the wrapped callback returns, and running sets that value.
    bool running = true;
    // identifyHook turns a callback on a DiagnosticsAccount into a hook on an optional
    // HalcyraAccount, passing none through as none.
    const Halcyra::IdentifyHook hook = Halcyra::identifyHook([&](const std::optional<DiagnosticsAccount>& account) {
        told.append(account);
        return running;
    });
    EXPECT_TRUE(hook(accountB));
    EXPECT_TRUE(hook(std::nullopt));
    running = false;
    EXPECT_FALSE(hook(accountA));
    // Each identifier reaches the callback in lower case, and the boolean field differs between
    // accounts B and A, as the expected values show.
    EXPECT_EQ(told,
        (QList<std::optional<DiagnosticsAccount>> {
            DiagnosticsAccount { QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7"), true }, std::nullopt,
            DiagnosticsAccount { QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"), false } }));
    // A hook built from a null callback still answers, returning false.
    EXPECT_FALSE(Halcyra::identifyHook(nullptr)(accountA));
}

} // namespace
