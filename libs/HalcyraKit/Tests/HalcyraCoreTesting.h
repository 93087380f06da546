/*
 * Test doubles for the account object, all tied to one shared CoreJournal so that backend calls
 * and store writes land in a single ordered list. ScriptedBackend hands out QFutures backed by
 * QPromises; each future stays running until the test resolves or fails its recorded call, or
 * until a canned answer set with answer() settles it inside the call itself. The session store's
 * lock() and unlock() move the journal's lease count, which ScriptedBackend::call reads before
 * journalling each call. settle() and settleUntilDone() pump the Qt event loop so that
 * continuations on those futures run.
 */
#pragma once

#include "Halcyra.h"
#include "HalcyraError.h"
#include "HalcyraTestCeiling.h"
#include "MemorySessionStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPromise>
#include <QStringList>
#include <QThread>

#include <any>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

// The world of the account object's tests: a backend whose calls wait until the test answers
// them (or answer at once when told how), session and synced-credential stores in memory that
// write every call into one journal, and a count of session leases still held, which the
// backend checks at each call: nothing may go to the service while a lease is held.

struct CoreJournal {
    // Entries in the order they happened, such as "backend.signOut tok" from the backend or "save
    // tok" and "lock" from the stores.
    QStringList entries;
    // Raised by JournalingSessionStore::lock and lowered by unlock; ScriptedBackend::call treats
    // any value above zero as a lease being held.
    int leasesHeld = 0;
    // Raised once for each backend call made while leasesHeld is above zero, whether or not that
    // call is later answered.
    int callsWhileLocked = 0;

    void add(const QString& entry) { entries.append(entry); }
    // Matches a whole entry only, so "backend.signOut" does not match the entry "backend.signOut
    // tok".
    bool contains(const QString& entry) const { return entries.contains(entry); }
};

// Each override forwards to call<T> with its method name and its recorded arguments joined by '|';
// the stop tokens are ignored, so a requested cancel never ends a call.
class ScriptedBackend final : public HalcyraKit::HalcyraBackend {
public:
    // One recorded call; resolve and fail complete the future that was returned to the caller.
    struct Call {
        QString name;
        // The token, credential or client identifier the call was made with.
        QString argument;
        // Uses std::any_cast<T>, so the value must hold exactly T, or bad_any_cast is thrown and
        // no result is added; for void calls the value is ignored.
        std::function<void(const std::any&)> resolve;
        std::function<void(std::exception_ptr)> fail;
        // Set before resolve or fail runs, so firstPending never hands the same call out twice.
        bool answered = false;
    };

    explicit ScriptedBackend(std::shared_ptr<CoreJournal> journal)
        : m_journal(std::move(journal))
    {
    }

    // Answers every later call of `name` at once with what `answer` returns or throws.
    void answer(const QString& name, std::function<std::any()> answer) { m_answers[name] = std::move(answer); }

    // Counts answered and pending calls alike, over every call since construction.
    int count(const QString& name) const
    {
        return int(std::count_if(m_calls.begin(), m_calls.end(), [&](const auto& call) { return call->name == name; }));
    }
    // In call order, including calls that were answered at once by answer().
    QStringList arguments(const QString& name) const
    {
        QStringList found;
        for (const auto& call : m_calls)
            if (call->name == name)
                found.append(call->argument);
        return found;
    }
    bool pending(const QString& name) const { return firstPending(name) != nullptr; }

    // Answers the oldest unanswered call of `name`.
    void resolve(const QString& name, std::any value) { take(name)->resolve(value); }
    // Answers the oldest unanswered call of `name` made with `argument`, so that calls can be
    // answered in another order than they were made.
    void resolveCall(const QString& name, const QString& argument, std::any value)
    {
        // Throws std::logic_error through take when no call of that name with that argument is
        // waiting.
        take(name, argument)->resolve(value);
    }
    void fail(const QString& name, const HalcyraKit::HalcyraError& error)
    {
        // Wrapped in an exception_ptr so that reading the future rethrows it as a HalcyraError.
        take(name)->fail(std::make_exception_ptr(error));
    }
    // For failing with exceptions other than HalcyraError.
    void failWith(const QString& name, std::exception_ptr error) { take(name)->fail(std::move(error)); }
    // Fails every call still waiting; true when there was one.
    bool failPending()
    {
        bool any = false;
        // Walks the calls in the order they were made and fails each one with the shared offline
        // error, marking it answered first as take does.
        for (const auto& call : m_calls)
            if (!call->answered) {
                call->answered = true;
                call->fail(std::make_exception_ptr(HalcyraKit::HalcyraError::offline()));
                any = true;
            }
        return any;
    }

    using Cancel = std::stop_token;
    QFuture<QString> startEmailSignIn(const QString& email, Cancel) const override
    {
        return call<QString>("startEmailSignIn", email);
    }
    QFuture<HalcyraKit::HalcyraSignedIn> finishEmailSignIn(
        const QString& challenge, const QString& code, const QString& device, Cancel) const override
    {
        // For example, challenge "c1", code "42" and device "d" are recorded as "c1|42|d".
        return call<HalcyraKit::HalcyraSignedIn>("finishEmailSignIn", challenge + u'|' + code + u'|' + device);
    }
    QFuture<HalcyraKit::HalcyraSignedIn> signInWithApple(
        const HalcyraKit::AppleCredential&, const QString& nonce, const QString& device, Cancel) const override
    {
        // The credential itself is not recorded, only the nonce and the device.
        return call<HalcyraKit::HalcyraSignedIn>("signInWithApple", nonce + u'|' + device);
    }
    QFuture<HalcyraKit::PasskeyChallenge> passkeySignInChallenge(Cancel) const override
    {
        // An empty argument, so the journal entry ends in a space: "backend.passkeySignInChallenge
        // ".
        return call<HalcyraKit::PasskeyChallenge>("passkeySignInChallenge", {});
    }
    QFuture<HalcyraKit::HalcyraSignedIn> signInWithPasskey(
        const QString& challengeID, const HalcyraKit::PasskeyAssertion&, const QString& device, Cancel) const override
    {
        return call<HalcyraKit::HalcyraSignedIn>("signInWithPasskey", challengeID + u'|' + device);
    }
    QFuture<HalcyraKit::HalcyraSignedIn> exchangeCode(const QString& code, const QString& verifier,
        const QString& clientID, const QString& device, Cancel) const override
    {
        return call<HalcyraKit::HalcyraSignedIn>(
            "exchangeCode", code + u'|' + verifier + u'|' + clientID + u'|' + device);
    }
    QFuture<HalcyraKit::PasskeyChallenge> passkeyRegistrationChallenge(const QString& token, Cancel) const override
    {
        return call<HalcyraKit::PasskeyChallenge>("passkeyRegistrationChallenge", token);
    }
    QFuture<void> addPasskey(const QString& token, const QString& challengeID, const QByteArray& clientDataJSON,
        const QByteArray& attestationObject, Cancel) const override
    {
        // The two byte arrays are joined and read as Latin-1 to fit the text argument.
        return call<void>("addPasskey",
            token + u'|' + challengeID + u'|' + QString::fromLatin1(clientDataJSON + '|' + attestationObject));
    }
    QFuture<HalcyraKit::HalcyraSnapshot> snapshot(
        const QString& token, const QString&, std::optional<HalcyraKit::HalcyraDistribution>, Cancel) const override
    {
        // Only the token is recorded; the second string and the distribution are not.
        return call<HalcyraKit::HalcyraSnapshot>("snapshot", token);
    }
    QFuture<void> signOut(const QString& token, Cancel) const override { return call<void>("signOut", token); }
    QFuture<void> deleteAccount(const QString& token, Cancel) const override
    {
        return call<void>("deleteAccount", token);
    }
    QFuture<HalcyraKit::HalcyraSignInMethods> signInMethods(const QString& clientID, Cancel) const override
    {
        return call<HalcyraKit::HalcyraSignInMethods>("signInMethods", clientID);
    }
    QFuture<HalcyraKit::HalcyraIssuedCredential> issueSyncedCredential(const QString& token, Cancel) const override
    {
        return call<HalcyraKit::HalcyraIssuedCredential>("issueSyncedCredential", token);
    }
    QFuture<HalcyraKit::HalcyraSignedIn> signInWithSyncedCredential(
        const QString& credential, const QString&, const QString&, Cancel) const override
    {
        // Only the credential is recorded, not the two strings after it.
        return call<HalcyraKit::HalcyraSignedIn>("signInWithSyncedCredential", credential);
    }
    QFuture<HalcyraKit::HalcyraAccount> previewHandoff(const QString& code, const QString&, Cancel) const override
    {
        return call<HalcyraKit::HalcyraAccount>("previewHandoff", code);
    }
    QFuture<HalcyraKit::HalcyraSignedIn> signInWithHandoff(
        const QString& code, const QString&, const QString&, Cancel) const override
    {
        return call<HalcyraKit::HalcyraSignedIn>("signInWithHandoff", code);
    }
    QFuture<QList<HalcyraKit::HalcyraAppInfo>> apps(const QString& token, Cancel) const override
    {
        return call<QList<HalcyraKit::HalcyraAppInfo>>("apps", token);
    }
    QFuture<void> signOutEverywhere(const QString& token, Cancel) const override
    {
        return call<void>("signOutEverywhere", token);
    }

private:
    // Checks the lease count, journals, records the call with resolve and fail bound to a fresh
    // promise, then settles the promise at once if a canned answer exists.
    template <typename T> QFuture<T> call(const QString& name, const QString& argument) const
    {
        // Checked before any canned answer, so calls answered at once are still counted.
        if (m_journal->leasesHeld > 0)
            ++m_journal->callsWhileLocked;
        m_journal->add(QStringLiteral("backend.") + name + QLatin1Char(' ') + argument);
        auto promise = std::make_shared<QPromise<T>>();
        // Started here so the future reports running until resolve or fail calls finish().
        promise->start();
        auto made = std::make_shared<Call>();
        made->name = name;
        made->argument = argument;
        // Both lambdas hold the promise through a shared_ptr, keeping it alive as long as the
        // Call, after the caller has dropped its future.
        made->resolve = [promise](const std::any& value) {
            if constexpr (!std::is_void_v<T>)
                promise->addResult(std::any_cast<T>(value));
            promise->finish();
        };
        made->fail = [promise](std::exception_ptr error) {
            promise->setException(error);
            promise->finish();
        };
        QFuture<T> future = promise->future();
        // Appended before any canned answer runs, so count() and arguments() include calls
        // answered at once.
        m_calls.append(made);
        if (const auto found = m_answers.find(name); found != m_answers.end()) {
            made->answered = true;
            // The answer may throw, for example a HalcyraError, and any_cast in resolve may throw
            // bad_any_cast; either way the exception becomes the future's.
            try {
                made->resolve(found->second());
            } catch (...) {
                made->fail(std::current_exception());
            }
        }
        return future;
    }

    // Oldest first, because m_calls is kept in call order; an empty argument matches a call made
    // with any argument.
    std::shared_ptr<Call> firstPending(const QString& name, const std::optional<QString>& argument = {}) const
    {
        for (const auto& call : m_calls)
            if (call->name == name && !call->answered && (!argument || call->argument == *argument))
                return call;
        return nullptr;
    }
    // Marks the found call answered before returning it; throws std::logic_error naming the method
    // when nothing of that name is waiting.
    std::shared_ptr<Call> take(const QString& name, const std::optional<QString>& argument = {})
    {
        auto call = firstPending(name, argument);
        if (!call)
            throw std::logic_error("no pending call of " + name.toStdString());
        call->answered = true;
        return call;
    }

    std::shared_ptr<CoreJournal> m_journal;
    // Mutable because the backend overrides are const yet must record calls.
    mutable QList<std::shared_ptr<Call>> m_calls;
    std::map<QString, std::function<std::any()>> m_answers;
};

// The device session, the signed-out marker and the lock, in memory and journalled. Other apps
// are played by writing `session` and `marked` directly, which the journal does not see.
class JournalingSessionStore final : public HalcyraKit::HalcyraSessionStoring {
public:
    explicit JournalingSessionStore(std::shared_ptr<CoreJournal> journal)
        : m_journal(std::move(journal))
    {
    }

    std::optional<HalcyraKit::StoredSession> session;
    bool marked = false;
    // save and add journal the attempt before throwing, so the journal shows writes that failed.
    bool saveFails = false;
    bool markerFails = false;
    // A conditional delete that leaves the item, as a keyring that ignores it would.
    bool conditionalDeleteLeaves = false;
    // false: the keyring does not answer, and reads find nothing.
    std::atomic<bool> answering = true;
    // The store says its reads may wait; `duringLoad` then runs inside each load, on the thread
    // that reads.
    bool waits = false;
    // Runs on every load, even while answering is false.
    std::function<void()> duringLoad;

    std::optional<HalcyraKit::StoredSession> load() const override
    {
        if (duringLoad)
            duringLoad();
        // While the keyring does not answer, the stored session is hidden but kept.
        return answering ? session : std::nullopt;
    }
    bool mayWait() const override { return waits; }
    bool answers() const override { return answering; }
    // Overwrites any session, whatever its token.
    void save(const HalcyraKit::StoredSession& stored) override
    {
        m_journal->add(QStringLiteral("save ") + stored.token);
        if (saveFails)
            throw HalcyraKit::HalcyraError(QStringLiteral("keychain"), QStringLiteral("The keyring is locked."));
        session = stored;
    }
    // Stores only into an empty slot; with any session already present it returns false and leaves
    // that session as it is.
    bool add(const HalcyraKit::StoredSession& stored) override
    {
        m_journal->add(QStringLiteral("add ") + stored.token);
        if (saveFails)
            throw HalcyraKit::HalcyraError(QStringLiteral("keychain"), QStringLiteral("The keyring is locked."));
        if (session)
            return false;
        session = stored;
        return true;
    }
    void remove() override
    {
        m_journal->add(QStringLiteral("remove"));
        session.reset();
    }
    // For example, with a stored token "a", removeIfToken("b") is journalled but removes nothing.
    void removeIfToken(const QString& token) override
    {
        m_journal->add(QStringLiteral("removeIfToken ") + token);
        if (session && session->token == token && !conditionalDeleteLeaves)
            session.reset();
    }
    // Reads as not signed out while the keyring does not answer.
    bool isMarkedSignedOut() const override { return answering && marked; }
    // markerFails only blocks setting the marker; clearing it always succeeds.
    bool markSignedOut(bool signedOut) override
    {
        m_journal->add(signedOut ? QStringLiteral("markSignedOut true") : QStringLiteral("markSignedOut false"));
        if (signedOut && markerFails)
            return false;
        marked = signedOut;
        return true;
    }
    // Never waits: the future is already ready and the lease count rises before the caller's
    // continuation can run.
    QFuture<HalcyraKit::HalcyraSessionLease> lock() override
    {
        m_journal->add(QStringLiteral("lock"));
        ++m_journal->leasesHeld;
        return QtFuture::makeReadyFuture(HalcyraKit::HalcyraSessionLease { QByteArray("held") });
    }
    // Any lease lowers the count; the lease passed in is not checked.
    void unlock(const HalcyraKit::HalcyraSessionLease&) override
    {
        m_journal->add(QStringLiteral("unlock"));
        --m_journal->leasesHeld;
    }

private:
    std::shared_ptr<CoreJournal> m_journal;
};

// The synced credential in memory; writes and removals are journalled with a "synced." prefix,
// loads are not, and nothing here can fail.
class JournalingSyncedStore final : public HalcyraKit::HalcyraSyncedCredentialStoring {
public:
    explicit JournalingSyncedStore(std::shared_ptr<CoreJournal> journal)
        : m_journal(std::move(journal))
    {
    }

    std::optional<HalcyraKit::HalcyraSyncedCredential> credential;

    std::optional<HalcyraKit::HalcyraSyncedCredential> load() const override { return credential; }
    void save(const HalcyraKit::HalcyraSyncedCredential& saved) override
    {
        m_journal->add(QStringLiteral("synced.save ") + saved.credential);
        credential = saved;
    }
    void remove() override
    {
        m_journal->add(QStringLiteral("synced.remove"));
        credential.reset();
    }
    void removeIfCredential(const QString& text) override
    {
        m_journal->add(QStringLiteral("synced.removeIfCredential ") + text);
        // Compares the credential text exactly; a different text is journalled but removes
        // nothing.
        if (credential && credential->credential == text)
            credential.reset();
    }

private:
    std::shared_ptr<CoreJournal> m_journal;
};

// Lets queued completions reach the coroutines waiting on them.
inline void settle()
{
    // Twenty rounds of processEvents, so that completions which post further events are also
    // delivered, up to that depth.
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Settles until `done` holds, up to the hang ceiling: some answers come from other threads (the
// session lock, the keyring), which a slow machine runs late.
inline bool settleUntilDone(const std::function<bool()>& done)
{
    const QDeadlineTimer hang(HalcyraTesting::hangCeilingMilliseconds);
    for (;;) {
        // Settles before checking, so a condition that already holds still returns true after one
        // pass.
        settle();
        if (done())
            return true;
        // Checked only after done() has been tried, so the last pass before the deadline still
        // counts.
        if (hang.hasExpired())
            return false;
        // Sleeping briefly lets the lock and keyring threads make progress between passes.
        QThread::msleep(1);
    }
}
