/*
 * Tests of Halcyra's sign-in and account operations, run against a World fixture whose fake
 * backend is either told its reply in advance with answer() or left pending and later settled with
 * resolve() or fail(). The fixture's journal records requests, passkey ceremonies and lock and
 * keychain steps in the order they happen, and most checks compare against that list. The helpers
 * wrap an operation's task in a coroutine that captures its value or its exception, then hand it
 * to World::finish to run to the end. Table-driven tests build a fresh World for each case, so no
 * state carries from one case to the next.
 */
#include "HalcyraWorld.h"

#include "HalcyraLinks.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSignalSpy>

#include <functional>

using Phase = Halcyra::Phase;

namespace {

// The snapshot served for account A. Every sign-in that ends in a refresh answers "snapshot" with
// it, so that refresh can complete.
const HalcyraSnapshot snapshotA { accountA };
// The service's reply to a successful sign-in: session A's token with account A. After a sign-in,
// tests expect world.sessions->session to equal sessionA.
const HalcyraSignedIn signedInA { sessionA.token, accountA };

// Awaits `task` and stores whatever it throws in `failure`, so nothing escapes the wrapper.
// `failure` is held by reference and must outlive the returned task.
template <typename T> QCoro::Task<> outcomeOf(QCoro::Task<T> task, std::exception_ptr& failure)
{
    try {
        // Any value the task returns is dropped. Only whether it threw, and what, is kept.
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
}

// Runs `task` to its end (every call it waits on answered already) and returns what it threw.
template <typename T> std::exception_ptr failureOfTask(World& world, QCoro::Task<T> task)
{
    // Stays null when the task ends without throwing, so EXPECT_FALSE on the result asserts
    // success.
    std::exception_ptr failure;
    QCoro::Task<> running = outcomeOf(std::move(task), failure);
    // Drives the wrapper to its end. A request that was neither answered in advance nor resolved
    // would leave it waiting.
    world.finish(running);
    return failure;
}

// Sets `value` only when the task returns. A throw leaves it empty and passes out of the wrapper.
template <typename T> QCoro::Task<> valueOf(QCoro::Task<T> task, std::optional<T>& value)
{
    value = co_await task;
}

// Runs `task` to its end (every call it waits on answered already) and returns its result.
template <typename T> std::optional<T> resultOfTask(World& world, QCoro::Task<T> task)
{
    // Remains std::nullopt unless the task produced a value.
    std::optional<T> value;
    QCoro::Task<> running = valueOf(std::move(task), value);
    world.finish(running);
    return value;
}

// A credential carrying only an identity token; both optional fields are empty.
AppleCredential appleCredential()
{
    return AppleCredential { QStringLiteral("identity"), std::nullopt, std::nullopt };
}

// Sets only the id and name; every other field keeps its default. OpenApp sets the fields each
// case needs on top of this.
HalcyraAppInfo appInfo(const QString& id, const QString& name)
{
    HalcyraAppInfo app;
    app.id = id;
    app.name = name;
    return app;
}

// Turns a captured exception into a comparable HalcyraError. Null and any other exception type
// give std::nullopt, so a cancellation never compares equal to a HalcyraError.
std::optional<HalcyraError> halcyraError(const std::exception_ptr& failure)
{
    if (!failure)
        return std::nullopt;
    try {
        // Rethrowing and catching by type is the only way to look inside a std::exception_ptr.
        std::rethrow_exception(failure);
    } catch (const HalcyraError& error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

// Writes the working flag into the journal whenever it changes, so that the order of the flag,
// the requests and the keychain steps of signedIn() can be read in one list.
void journalWorking(World& world)
{
    // The Halcyra object serves as the connection's context, so the connection ends when that
    // object does. The lambda reads the flag after the change, which is why each entry shows the
    // new value.
    QObject::connect(world.halcyra.get(), &Halcyra::isWorkingChanged, world.halcyra.get(), [&world] {
        world.journal->add(
            world.halcyra->isWorking() ? QStringLiteral("working true") : QStringLiteral("working false"));
    });
}

// A world signed in as A whose first refresh has ended.
Halcyra& signedInWorld(World& world)
{
    // A stored session makes start() begin signed in as account A.
    world.sessions->session = sessionA;
    world.backend->answer(QStringLiteral("snapshot"), [] { return std::any(snapshotA); });
    Halcyra& halcyra = world.started();
    // Lets the first refresh, answered with snapshotA, run to its end before the journal is
    // cleared.
    settle();
    // From here on the journal holds only the steps of the test that called this.
    world.journal->entries.clear();
    return halcyra;
}

// The e-mail address is sent and kept without the white space around it, a waiting sign-in
// survives a wrong code and ends with the right one.
TEST(HalcyraSignInTest, EmailCode)
{
    World world;
    Halcyra& halcyra = world.started();
    settle();

    // Nothing is waiting yet: the code goes nowhere.
    const std::optional<HalcyraError> early = halcyraError(failureOfTask(world, halcyra.signInWithCode("123456")));
    ASSERT_TRUE(early);
    EXPECT_EQ(early->code(), QStringLiteral("code"));
    EXPECT_EQ(early->message(), QStringLiteral("Email yourself a code first."));
    // The check that nothing is waiting happens before any request, so the service never sees this
    // code.
    EXPECT_EQ(world.backend->count(QStringLiteral("finishEmailSignIn")), 0);

    std::optional<QString> challenge;
    // Starts sending without finishing it. settle() carries it up to the pending startEmailSignIn
    // request, so the working flag can be checked while it waits.
    QCoro::Task<> sending = valueOf(halcyra.sendCode(QStringLiteral("  a@b.example \n")), challenge);
    settle();
    EXPECT_TRUE(halcyra.isWorking());
    EXPECT_EQ(world.backend->arguments(QStringLiteral("startEmailSignIn")), QStringList { "a@b.example" });
    // Answers the pending request with the challenge id; finish() then runs the rest of sendCode.
    world.backend->resolve(QStringLiteral("startEmailSignIn"), QStringLiteral("challenge-1"));
    world.finish(sending);
    EXPECT_FALSE(halcyra.isWorking());
    EXPECT_EQ(challenge, QStringLiteral("challenge-1"));
    EXPECT_EQ(halcyra.emailSignIn(), (HalcyraEmailSignIn { "a@b.example", "challenge-1" }));

    world.backend->answer(QStringLiteral("finishEmailSignIn"), [] {
        throw HalcyraError(QStringLiteral("wrong_code"), QStringLiteral("That code isn\u2019t right."));
        return std::any();
    });
    // The service rejects this code. The test expects the error to pass through unchanged and the
    // waiting sign-in (address and challenge) to stay as it was.
    const std::optional<HalcyraError> wrong = halcyraError(failureOfTask(world, halcyra.signInWithCode(" 000000 ")));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->code(), QStringLiteral("wrong_code"));
    EXPECT_EQ(halcyra.emailSignIn(), (HalcyraEmailSignIn { "a@b.example", "challenge-1" }));

    world.backend->answer(QStringLiteral("finishEmailSignIn"), [] { return std::any(signedInA); });
    world.backend->answer(QStringLiteral("snapshot"), [] { return std::any(snapshotA); });
    // Leading and trailing white space is trimmed from the code as well. Both attempts reuse
    // challenge-1 from the waiting sign-in.
    EXPECT_FALSE(failureOfTask(world, halcyra.signInWithCode("\t580374 ")));
    // The backend records each call's arguments joined by '|', in call order: challenge, trimmed
    // code, then the platform word.
    EXPECT_EQ(world.backend->arguments(QStringLiteral("finishEmailSignIn")),
        (QStringList { "challenge-1|000000|Mac", "challenge-1|580374|Mac" }));
    EXPECT_EQ(halcyra.phase(), Phase::signedIn);
    EXPECT_EQ(world.sessions->session, sessionA);
    // A successful sign-in clears the waiting e-mail sign-in.
    EXPECT_EQ(halcyra.emailSignIn(), std::nullopt);
}

// A failed second sendCode leaves the first waiting sign-in, with its address and challenge, in
// place. Only cancelEmailSignIn clears it.
TEST(HalcyraSignInTest, SendCodeFailureKeepsTheWaitingSignIn)
{
    World world;
    Halcyra& halcyra = world.started();
    settle();
    world.backend->answer(QStringLiteral("startEmailSignIn"), [] { return std::any(QStringLiteral("c-1")); });
    EXPECT_FALSE(failureOfTask(world, halcyra.sendCode(QStringLiteral("a@b.example"))));
    // The explicit std::any return type lets a lambda that only throws stand in as an answer.
    world.backend->answer(QStringLiteral("startEmailSignIn"), []() -> std::any { throw HalcyraError::offline(); });
    EXPECT_EQ(
        halcyraError(failureOfTask(world, halcyra.sendCode(QStringLiteral("c@d.example")))), HalcyraError::offline());
    EXPECT_EQ(halcyra.emailSignIn(), (HalcyraEmailSignIn { "a@b.example", "c-1" }));
    halcyra.cancelEmailSignIn();
    EXPECT_EQ(halcyra.emailSignIn(), std::nullopt);
}

// The digest handed to the Apple request is the SHA-256 of the raw nonce the sign-in sends,
// and one nonce serves one attempt, even a failed one.
TEST(HalcyraSignInTest, AppleNonceServesOneAttempt)
{
    World world;
    Halcyra& halcyra = world.started();
    settle();

    // Each call makes a new nonce, so two calls give different digests. The first is replaced, and
    // the sign-in uses the latest.
    const QString replaced = halcyra.appleRequestNonce();
    const QString digest = halcyra.appleRequestNonce();
    EXPECT_NE(digest, replaced);
    // The digest is 64 lower-case hex characters, the length of a SHA-256 hash written in hex.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(digest).hasMatch()) << digest.toStdString();

    world.backend->answer(QStringLiteral("signInWithApple"), []() -> std::any { throw HalcyraError::offline(); });
    EXPECT_EQ(halcyraError(failureOfTask(world, halcyra.signInWithApple(appleCredential()))), HalcyraError::offline());
    const QStringList sent = world.backend->arguments(QStringLiteral("signInWithApple"));
    ASSERT_EQ(sent.size(), 1);
    // The backend argument is the raw nonce, then '|', then the platform word; section 0 is the
    // nonce.
    const QString raw = sent.first().section(u'|', 0, 0);
    EXPECT_EQ(sent.first().section(u'|', 1), QStringLiteral("Mac"));
    const QString uuid = QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    // The raw nonce is two upper-case UUIDs written back to back with nothing between them, 36 +
    // 36 = 72 characters.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1%1$").arg(uuid)).match(raw).hasMatch()) << raw.toStdString();
    // Hashing the raw nonce's UTF-8 bytes reproduces the digest, which ties the value sent to the
    // service to the one handed to the Apple request.
    EXPECT_EQ(digest, QString::fromLatin1(QCryptographicHash::hash(raw.toUtf8(), QCryptographicHash::Sha256).toHex()));

    // No new nonce was requested, so this attempt fails locally with the apple_nonce code even
    // though the first attempt failed.
    const std::optional<HalcyraError> again
        = halcyraError(failureOfTask(world, halcyra.signInWithApple(appleCredential())));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code(), QStringLiteral("apple_nonce"));
    EXPECT_EQ(again->message(), QStringLiteral("Sign in with Apple didn\u2019t start here. Try again."));
    // The count is still one: the second attempt never reached the backend.
    EXPECT_EQ(world.backend->count(QStringLiteral("signInWithApple")), 1);
}

// The service refusing Apple sign-in lowers only that method, whatever its own message says;
// any other failure changes nothing.
TEST(HalcyraSignInTest, AppleRefusalLowersOnlyApple)
{
    // A refusal code paired with the service's own text. The test expects appleSignInUnavailable()
    // in its place, so the service's message is not shown.
    const HalcyraError refusal(QStringLiteral("apple_sign_in_unavailable"), QStringLiteral("Service text."));
    struct Case {
        const char* name;
        std::optional<HalcyraSignInMethods> before;
        HalcyraError thrown;
        HalcyraError expected;
        std::optional<HalcyraSignInMethods> after;
    };
    // Unknown methods become everything except Apple, known methods lose only their Apple flag,
    // and a non-refusal error leaves the methods unknown.
    const Case cases[] = {
        { "unknown methods", std::nullopt, refusal, HalcyraError::appleSignInUnavailable(),
            HalcyraSignInMethods { false, true, true, true } },
        { "known methods", HalcyraSignInMethods { true, false, true, false }, refusal,
            HalcyraError::appleSignInUnavailable(), HalcyraSignInMethods { false, false, true, false } },
        { "another failure", std::nullopt, HalcyraError::offline(), HalcyraError::offline(), std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        World world;
        if (test.before)
            world.backend->answer(QStringLiteral("signInMethods"), [&] { return std::any(*test.before); });
        Halcyra& halcyra = world.started();
        settle();
        ASSERT_EQ(halcyra.signInMethods(), test.before);
        // The spy is created after start, so it counts only changes caused by the failed sign-in.
        QSignalSpy announced(&halcyra, &Halcyra::signInMethodsChanged);
        world.backend->answer(QStringLiteral("signInWithApple"), [&]() -> std::any { throw test.thrown; });

        // Requesting a nonce first lets the attempt reach the backend instead of failing locally
        // with apple_nonce.
        halcyra.appleRequestNonce();
        EXPECT_EQ(halcyraError(failureOfTask(world, halcyra.signInWithApple(appleCredential()))), test.expected);
        EXPECT_EQ(halcyra.signInMethods(), test.after);
        // While the methods are still unknown, the test expects Apple to be offered, as in the
        // "another failure" case.
        EXPECT_EQ(halcyra.offersAppleSignIn(), test.after ? test.after->apple : true);
        // The signal fires once when the methods changed and not at all when they stayed the same.
        EXPECT_EQ(announced.size(), test.after != test.before ? 1 : 0);
        EXPECT_FALSE(halcyra.isWorking());
    }
}

TEST(HalcyraSignInTest, OfferedMethods)
{
    using D = HalcyraDistribution;
    const HalcyraSignInMethods passkeysOnly { false, true, false, false };
    const HalcyraSignInMethods all { true, true, true, true };
    struct Case {
        const char* name;
        D distribution;
        std::optional<HalcyraSignInMethods> methods;
        // apple, passkey, email, apple on the web, new accounts
        std::array<bool, 5> offers;
    };
    // Judged by the table, a Developer ID build never offers native Apple sign-in, even when every
    // method is on. With no methods known, everything else is offered. New accounts open with
    // Apple on the web alone, but not with passkeys alone.
    const Case cases[] = {
        { "store, unknown", D::appStore, std::nullopt, { true, true, true, true, true } },
        { "developer ID, unknown", D::developerID, std::nullopt, { false, true, true, true, true } },
        { "store, all", D::appStore, all, { true, true, true, true, true } },
        { "developer ID, all", D::developerID, all, { false, true, true, true, true } },
        { "store, passkeys only", D::appStore, passkeysOnly, { false, true, false, false, false } },
        { "store, web Apple only", D::appStore, HalcyraSignInMethods { false, false, false, true },
            { false, false, false, true, true } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        World world;
        if (test.methods)
            world.backend->answer(QStringLiteral("signInMethods"), [&] { return std::any(*test.methods); });
        // make() builds the object for the given distribution without starting it, so start() is
        // called explicitly before settle().
        Halcyra& halcyra = world.make(test.distribution);
        halcyra.start();
        settle();
        ASSERT_EQ(halcyra.signInMethods(), test.methods);
        const std::array<bool, 5> offers { halcyra.offersAppleSignIn(), halcyra.offersPasskey(),
            halcyra.offersEmailCode(), halcyra.offersAppleSignInOnTheWeb(), halcyra.opensNewAccounts() };
        EXPECT_EQ(offers, test.offers);
    }
}

// Only the redirect of the pending attempt signs in, once; a rejected one leaves it pending.
TEST(HalcyraSignInTest, WebSignInCallback)
{
    World world;
    Halcyra& halcyra = world.started();
    settle();
    const QString finished = QStringLiteral("The sign-in didn\u2019t finish. Try again.");
    // Builds a redirect from the attempt's callback scheme, host and path, carrying the given
    // state and the fixed code "auth-1".
    auto redirect = [](const HalcyraWebSignIn& attempt, const QString& state) {
        const WebAuthenticationCallback callback = attempt.callback();
        return callback.scheme + QStringLiteral("://") + callback.host + callback.path + QStringLiteral("?state=")
            + state + QStringLiteral("&code=auth-1");
    };

    // This attempt uses the default client id and is replaced by the call below.
    const HalcyraWebSignIn earlier = halcyra.webSignIn();
    // A string that is no redirect at all is rejected with the same message as any mismatch.
    std::optional<HalcyraError> before = halcyraError(failureOfTask(world, halcyra.signInWithCallback("x")));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->message(), finished);

    // A new webSignIn replaces the pending attempt and carries the client id it was given.
    const HalcyraWebSignIn attempt = halcyra.webSignIn(QStringLiteral("com.vexlo.other"));
    EXPECT_EQ(attempt.clientID(), QStringLiteral("com.vexlo.other"));
    EXPECT_EQ(earlier.clientID(), QStringLiteral("com.vexlo.corvia"));
    // A redirect of the replaced attempt, or with a state of no attempt.
    for (const QString& stale : { redirect(earlier, earlier.state()), redirect(attempt, QStringLiteral("forged")) }) {
        const std::optional<HalcyraError> rejected
            = halcyraError(failureOfTask(world, halcyra.signInWithCallback(stale)));
        ASSERT_TRUE(rejected);
        EXPECT_EQ(rejected->code(), QStringLiteral("code"));
        EXPECT_EQ(rejected->message(), finished);
    }
    // None of the rejected redirects reached the code exchange.
    EXPECT_EQ(world.backend->count(QStringLiteral("exchangeCode")), 0);

    world.backend->answer(QStringLiteral("exchangeCode"), [] { return std::any(signedInA); });
    world.backend->answer(QStringLiteral("snapshot"), [] { return std::any(snapshotA); });
    const QString valid = redirect(attempt, attempt.state());
    EXPECT_FALSE(failureOfTask(world, halcyra.signInWithCallback(valid)));
    // The arguments are the redirect's code, the matching attempt's verifier, its client id and
    // the platform word.
    EXPECT_EQ(world.backend->arguments(QStringLiteral("exchangeCode")),
        QStringList { QStringLiteral("auth-1|%1|com.vexlo.other|Mac").arg(attempt.verifier()) });
    EXPECT_EQ(halcyra.phase(), Phase::signedIn);
    // The same redirect again finds no pending attempt: the verifier went out once.
    EXPECT_TRUE(halcyraError(failureOfTask(world, halcyra.signInWithCallback(valid))));
    // The second use failed locally; only the first reached the backend.
    EXPECT_EQ(world.backend->count(QStringLiteral("exchangeCode")), 1);
}

// Every sign-in raises the working flag around its requests only: it is down again before the
// new session is saved under the lock.
TEST(HalcyraSignInTest, WorkingDuringRequestsOnly)
{
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(Halcyra&)> start;
        // The request the test answers with the new session.
        QString last;
        QStringList requests;
    };
    // Two bytes of 0x01. The fake passkeys journal writes them as "0101" in the assert entry.
    const QByteArray challenge(2, '\x01');
    const Case cases[] = {
        { "e-mail code", [](Halcyra& halcyra) { return halcyra.signIn("c-1", "580374"); }, "finishEmailSignIn",
            { "backend.finishEmailSignIn c-1|580374|Mac" } },
        { "apple",
            [](Halcyra& halcyra) {
                halcyra.appleRequestNonce();
                return halcyra.signInWithApple(appleCredential());
            },
            "signInWithApple", { "backend.signInWithApple" } },
        { "passkey", [](Halcyra& halcyra) { return halcyra.signInWithPasskey(); }, "signInWithPasskey",
            { "backend.passkeySignInChallenge ", "passkeys.assert 0101", "backend.signInWithPasskey ch-1|Mac" } },
        { "web",
            [](Halcyra& halcyra) {
                const HalcyraWebSignIn attempt = halcyra.webSignIn();
                const WebAuthenticationCallback callback = attempt.callback();
                return halcyra.signInWithCallback(callback.scheme + QStringLiteral("://") + callback.host
                    + callback.path + QStringLiteral("?state=") + attempt.state() + QStringLiteral("&code=c"));
            },
            "exchangeCode", { "backend.exchangeCode" } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        World world;
        Halcyra& halcyra = world.started();
        settle();
        // Answered in every case, but only the passkey case asks for a challenge.
        world.backend->answer(QStringLiteral("passkeySignInChallenge"), [&] {
            return std::any(PasskeyChallenge { "ch-1", challenge, std::nullopt, std::nullopt });
        });
        world.backend->answer(QStringLiteral("snapshot"), [] { return std::any(snapshotA); });
        bool workingDuringCeremony = false;
        // Runs during the ceremony and records the working flag at that moment.
        world.passkeys->during = [&] { workingDuringCeremony = halcyra.isWorking(); };
        // Connected after start and cleared at once, so the journal shows only the flag changes of
        // this sign-in.
        journalWorking(world);
        world.journal->entries.clear();

        // Started but not finished. settle() carries it up to the last request, which stays
        // pending because it was not answered in advance.
        QCoro::Task<> signingIn = test.start(halcyra);
        settle();
        EXPECT_TRUE(halcyra.isWorking());
        ASSERT_TRUE(world.backend->pending(test.last));
        world.backend->resolve(test.last, signedInA);
        world.finish(signingIn);

        // Snapshot and synced-credential entries are left out, so the comparison covers only the
        // flag, the listed requests and the saving steps.
        QStringList seen;
        for (const QString& entry : world.journal->entries)
            if (!entry.startsWith(QStringLiteral("backend.snapshot"))
                && !entry.startsWith(QStringLiteral("backend.issueSyncedCredential")))
                seen.append(entry);
        QStringList expected { "working true" };
        expected += test.requests;
        // After the requests: the flag goes down, then lock, save of the new token, clearing of
        // the signed-out marker, and unlock, in that order.
        expected += QStringList { "working false", "lock", "save token-a", "markSignedOut false", "unlock" };
        ASSERT_EQ(seen.size(), expected.size()) << seen.join(u", ").toStdString();
        // Prefix matching lets an expected entry leave out its arguments;
        // "backend.signInWithApple" matches whatever nonce and platform follow.
        for (int index = 0; index < expected.size(); ++index)
            EXPECT_TRUE(seen[index].startsWith(expected[index])) << seen[index].toStdString();
        // Only the passkey case has more than one request step, and it expects the flag to be up
        // during the ceremony.
        EXPECT_EQ(workingDuringCeremony, test.requests.size() > 1);
        EXPECT_EQ(halcyra.phase(), Phase::signedIn);
    }
}

// Signing out of this computer: the marker under the lock, the service told with no lock held,
// then the shared item deleted and the account forgotten under the lock again.
TEST(HalcyraAccountOperationsTest, SignOutOrder)
{
    struct Case {
        const char* name;
        bool session;
        bool online;
        QStringList journal;
    };
    // The offline case expects the same steps, so a failing signOut request does not stop the
    // local sign-out.
    const QStringList withService { "lock", "markSignedOut true", "unlock", "backend.signOut token-a", "lock", "remove",
        "forget", "unlock" };
    const Case cases[] = {
        { "online", true, true, withService },
        { "offline", true, false, withService },
        { "no session", false, true, { "lock", "markSignedOut true", "unlock", "lock", "remove", "unlock" } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        World world;
        Halcyra& halcyra = test.session ? signedInWorld(world) : world.started();
        settle();
        // The synced credential for A is set here; the test expects it to survive a sign-out of
        // this computer.
        world.synced->credential = credentialA;
        if (test.online)
            world.backend->answer(QStringLiteral("signOut"), [] { return std::any(); });
        else
            world.backend->answer(QStringLiteral("signOut"), []() -> std::any { throw HalcyraError::offline(); });
        // Adds "forget" when the session changes to one without a token, so the moment the account
        // is dropped shows up in the journal's order.
        QObject::connect(&halcyra, &Halcyra::sessionChanged, &halcyra, [&] {
            if (!halcyra.credentials().token())
                world.journal->add(QStringLiteral("forget"));
        });
        // Clears entries from started() in the no-session case and from the setup above in every
        // case.
        world.journal->entries.clear();

        EXPECT_FALSE(failureOfTask(world, halcyra.signOut()));
        EXPECT_EQ(world.journal->entries, test.journal);
        EXPECT_EQ(halcyra.phase(), Phase::signedOut);
        EXPECT_EQ(halcyra.credentials().token(), std::nullopt);
        EXPECT_EQ(world.sessions->session, std::nullopt);
        EXPECT_TRUE(world.sessions->marked);
        // The cached snapshot is removed along with the session.
        EXPECT_FALSE(world.cache.contains(Halcyra::snapshotKey));
        EXPECT_EQ(world.synced->credential, credentialA);
    }
}

// Ending the account's sessions on the service: the local end follows only a success and takes
// that account's synced credential with it; a refusal leaves the device signed in.
TEST(HalcyraAccountOperationsTest, SignOutEverywhereAndDeleteAccount)
{
    enum class Answer { done, unauthorized, offline };
    // A credential belonging to account B, which no ending of A's sessions may delete.
    const HalcyraSyncedCredential credentialB { QStringLiteral("synced-b"), accountB.id, accountB.email };
    struct Case {
        const char* name;
        bool deleting;
        Answer answer;
        HalcyraSyncedCredential kept;
        std::optional<HalcyraError> error;
    };
    // A refused token surfaces as sessionEndedElsewhere for signOutEverywhere but stays
    // unauthorized for deleteAccount.
    const Case cases[] = {
        { "everywhere", false, Answer::done, credentialA, std::nullopt },
        { "everywhere, another account's credential", false, Answer::done, credentialB, std::nullopt },
        { "everywhere, token refused", false, Answer::unauthorized, credentialA,
            HalcyraError::sessionEndedElsewhere() },
        { "everywhere, offline", false, Answer::offline, credentialA, HalcyraError::offline() },
        { "delete", true, Answer::done, credentialA, std::nullopt },
        { "delete, another account's credential", true, Answer::done, credentialB, std::nullopt },
        { "delete, token refused", true, Answer::unauthorized, credentialA, HalcyraError::unauthorized() },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        World world;
        Halcyra& halcyra = signedInWorld(world);
        world.synced->credential = test.kept;
        const QString call = test.deleting ? QStringLiteral("deleteAccount") : QStringLiteral("signOutEverywhere");

        // settle() carries the operation to its pending request, which the test then resolves or
        // fails.
        QCoro::Task<> ending = test.deleting ? halcyra.deleteAccount() : halcyra.signOutEverywhere();
        settle();
        EXPECT_TRUE(halcyra.isWorking());
        EXPECT_EQ(world.backend->arguments(call), QStringList { "token-a" });
        if (test.answer == Answer::done)
            world.backend->resolve(call, std::any());
        else
            world.backend->fail(
                call, test.answer == Answer::unauthorized ? HalcyraError::unauthorized() : HalcyraError::offline());
        // Like failureOfTask, but for a task that was already started.
        std::exception_ptr failure;
        QCoro::Task<> running = outcomeOf(std::move(ending), failure);
        world.finish(running);

        EXPECT_EQ(halcyraError(failure), test.error);
        EXPECT_FALSE(halcyra.isWorking());
        const bool ended = !test.error;
        EXPECT_EQ(halcyra.phase(), ended ? Phase::signedOut : Phase::signedIn);
        EXPECT_EQ(world.sessions->session, ended ? std::nullopt : std::optional(sessionA));
        // The credential is deleted only when the ending succeeded and the credential belongs to
        // account A.
        const bool credentialGoes = ended && test.kept.accountId == accountA.id;
        EXPECT_EQ(world.synced->credential, credentialGoes ? std::nullopt : std::optional(test.kept));
    }
}

// With no session, signOutEverywhere and deleteAccount end quietly while addPasskey and apps fail
// with unauthorized. None of them journal a request, lock or keychain step.
TEST(HalcyraAccountOperationsTest, WithoutSession)
{
    World world;
    Halcyra& halcyra = world.started();
    settle();
    world.journal->entries.clear();

    EXPECT_FALSE(failureOfTask(world, halcyra.signOutEverywhere()));
    EXPECT_FALSE(failureOfTask(world, halcyra.deleteAccount()));
    EXPECT_EQ(halcyraError(failureOfTask(world, halcyra.addPasskey())), HalcyraError::unauthorized());
    EXPECT_EQ(halcyraError(failureOfTask(world, halcyra.apps())), HalcyraError::unauthorized());
    EXPECT_EQ(world.journal->entries, QStringList {});
}

TEST(HalcyraAccountOperationsTest, AddPasskey)
{
    World world;
    Halcyra& halcyra = signedInWorld(world);
    bool workingDuringCeremony = false;
    world.passkeys->during = [&] { workingDuringCeremony = halcyra.isWorking(); };
    // The registration challenge: id "reg-1", challenge bytes, a user id byte and a display name,
    // all of which appear in the register entry below.
    world.backend->answer(QStringLiteral("passkeyRegistrationChallenge"), [] {
        return std::any(PasskeyChallenge { "reg-1", QByteArray(1, '\x02'), QByteArray("\xAB"), "ada@example.com" });
    });

    // The challenge was answered in advance and the ceremony runs, so after settle() only the
    // addPasskey request is pending.
    QCoro::Task<> adding = halcyra.addPasskey();
    settle();
    EXPECT_TRUE(halcyra.isWorking());
    world.backend->resolve(QStringLiteral("addPasskey"), std::any());
    world.finish(adding);
    EXPECT_FALSE(halcyra.isWorking());
    EXPECT_TRUE(workingDuringCeremony);
    // Expected order: the challenge request with the token, the register ceremony with the hex
    // challenge, user id and name, then addPasskey with the token, challenge id and the fake's
    // client data and attestation.
    EXPECT_EQ(world.journal->entries,
        (QStringList { "backend.passkeyRegistrationChallenge token-a", "passkeys.register 02 ab ada@example.com",
            "backend.addPasskey token-a|reg-1|client-data|attestation" }));

    // A cancelled prompt ends the operation as a cancellation and sends nothing more.
    world.passkeys->refuse = true;
    const std::exception_ptr cancelled = failureOfTask(world, halcyra.addPasskey());
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(Platform::isCancellation(cancelled));
    // The count stays at one from the first run, so the refused ceremony sent no addPasskey
    // request.
    EXPECT_EQ(world.backend->count(QStringLiteral("addPasskey")), 1);
    EXPECT_FALSE(halcyra.isWorking());
}

// The list is kept only for the session it was asked with.
TEST(HalcyraAccountOperationsTest, AppsBelongToTheSessionThatAskedForThem)
{
    World world;
    Halcyra& halcyra = signedInWorld(world);
    const QList<HalcyraAppInfo> first { appInfo("corvia", "Corvia") };

    std::optional<QList<HalcyraAppInfo>> answer;
    QCoro::Task<> asking = valueOf(halcyra.apps(), answer);
    settle();
    // Asking for the app list does not raise the working flag.
    EXPECT_FALSE(halcyra.isWorking());
    world.backend->resolve(QStringLiteral("apps"), first);
    world.finish(asking);
    EXPECT_EQ(answer, first);
    EXPECT_EQ(halcyra.appList(), first);

    // A second request is left pending while signedIn switches the session to account B.
    QCoro::Task<QList<HalcyraAppInfo>> stale = halcyra.apps();
    settle();
    QCoro::Task<> switching = halcyra.signedIn(HalcyraSignedIn { sessionB.token, accountB });
    settle();
    // The late answer arrives after the switch. The test expects the stale task to end as a
    // cancellation and the answer to be dropped.
    world.backend->resolve(QStringLiteral("apps"), QList<HalcyraAppInfo> { appInfo("other", "Other") });
    const std::exception_ptr failure = failureOfTask(world, std::move(stale));
    world.finish(switching);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(Platform::isCancellation(failure));
    // The switch to another account cleared the first list; the late answer was not kept.
    EXPECT_EQ(halcyra.appList(), std::nullopt);
}

// An installed released app opens signed in; anything else shows its site, and only a web link.
TEST(HalcyraAccountOperationsTest, OpenApp)
{
    const QString bundle = QStringLiteral("com.vexlo.tally");
    const QString site = QStringLiteral("https://vexlo.example/tally");
    // The journal entry written when the opener checks whether the app is installed: the app's
    // open URL, then the bundle id.
    const QString installed
        = QStringLiteral("opener.installed ") + HalcyraLinks::openURL(bundle).toString() + QLatin1Char(' ') + bundle;
    struct Case {
        const char* name;
        QString platforms;
        bool released;
        bool hasBundle;
        bool isInstalled;
        std::optional<QString> siteUrl;
        bool opened;
        QStringList journal;
    };
    // The table expects the install check only for a released app with a bundle whose platforms
    // include exactly "Mac". The browser is used only for http or https sites, and only as a
    // fallback when the app does not open.
    const Case cases[] = {
        { "installed", "Mac, iPhone", true, true, true, site, true, { installed } },
        { "not installed", "Mac", true, true, false, site, false, { installed, "opener.browser " + site } },
        { "not for this computer", "iPhone, iPad", true, true, true, site, false, { "opener.browser " + site } },
        { "not released", "Mac", false, true, true, site, false, { "opener.browser " + site } },
        { "no bundle", "Mac", true, false, true, site, false, { "opener.browser " + site } },
        { "lower-case platform", "mac", true, true, true, site, false, { "opener.browser " + site } },
        { "plain http site", "Web", false, false, false, "http://vexlo.example/x", false,
            { "opener.browser http://vexlo.example/x" } },
        { "file site", "Mac", true, true, false, "file:///etc/passwd", false, { installed } },
        { "smb site", "Web", false, false, false, "smb://x", false, {} },
        { "custom scheme site", "Web", false, false, false, "vexlo-helper://run", false, {} },
        { "no site", "Mac", true, true, false, std::nullopt, false, { installed } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        World world;
        Halcyra& halcyra = world.started();
        settle();
        if (test.isInstalled)
            world.opener->installed.insert(bundle);
        world.journal->entries.clear();
        HalcyraAppInfo app = appInfo("tally", "Tally");
        app.platforms = test.platforms;
        app.released = test.released;
        if (test.hasBundle)
            app.bundleId = bundle;
        if (test.siteUrl)
            app.siteUrl = QUrl(*test.siteUrl);

        // open() yields true only when the installed app was opened; resultOfTask wraps that in an
        // optional for the comparison.
        EXPECT_EQ(resultOfTask(world, halcyra.open(app)), test.opened);
        EXPECT_EQ(world.journal->entries, test.journal);
        EXPECT_FALSE(halcyra.isWorking());
    }
}

} // namespace
