/*
 * Answers the account-service calls from an in-memory State instead of a network. Each call runs
 * on the global pool through onGlobalPool, returns a QFuture, and reports failures by throwing
 * HalcyraError. Tokens, synced credentials and handoff codes are plain strings: a prefix, an
 * address and, for issued ones, "#" and a serial. Service parses them back, checks them against
 * the revoked set, and records issued values per address so that deleting an account or signing
 * out everywhere can revoke them. All State access goes through Service under one mutex, and the
 * pool lambdas capture the shared Service pointer, so a running call keeps it alive.
 */
#include "FixtureBackend.h"

#include "GlobalPoolWork.h"
#include "HalcyraCatalog.h"
#include "HalcyraCrypto.h"
#include "HalcyraError.h"

#include <QCoreApplication>

namespace HalcyraKit {

// The only code finishEmailSignIn accepts; any other code throws wrong_code.
const QString FixtureBackend::emailSignInCode = QStringLiteral("580374");
// The fixed addresses that Apple, passkey and web code-exchange sign-ins always sign into,
// whatever input they are given.
const QString FixtureBackend::appleAddress = QStringLiteral("apple@example.com");
const QString FixtureBackend::passkeyAddress = QStringLiteral("passkey@example.com");
const QString FixtureBackend::webAddress = QStringLiteral("web@example.com");
// account() sets the last HalcyraAccount field to true for addresses ending in '@' followed by
// this domain.
const QString FixtureBackend::testAccountDomain = QStringLiteral("vexlo.example");

namespace {

// A token does not start with the credential prefix, and a credential does not start with the
// token prefix, so neither passes as the other in email().
const QString tokenPrefix = QStringLiteral("fixture:");
const QString credentialPrefix = QStringLiteral("hxc_fixture:");
const QString handoffPrefix = QStringLiteral("handoff:");
// The same ID is used for both kinds of passkey challenge. The sign-in and registration calls
// ignore the challenge they get back.
const QString challengeID = QStringLiteral("fixture");

QString translated(const char* text)
{
    // Uses the same context as the QT_TRANSLATE_NOOP markers, so the marked strings are the ones
    // looked up.
    return QCoreApplication::translate("FixtureBackend", text);
}

const HalcyraError& handoffExpired()
{
    // A function-local static built on first use, so its text is translated with the language in
    // effect at that moment.
    static const HalcyraError error(QStringLiteral("handoff_expired"),
        translated(QT_TRANSLATE_NOOP(
            "FixtureBackend", "This link has expired. Open the app again from your Halcyra account.")));
    return error;
}

} // namespace

class FixtureBackend::Service {
public:
    explicit Service(State state)
        : m_state(std::move(state))
    {
    }

    State state() const
    {
        // Returns a copy taken under the lock; later changes never reach a caller's copy.
        std::scoped_lock lock(m_mutex);
        return m_state;
    }

    void change(const std::function<void(State&)>& change)
    {
        std::scoped_lock lock(m_mutex);
        // The callback runs while the mutex is held, so it must not call back into Service.
        // std::mutex is not recursive and would deadlock.
        change(m_state);
    }

    void requireOnline() const
    {
        std::scoped_lock lock(m_mutex);
        if (m_state.offline)
            throw HalcyraError::offline();
    }

    // The address `value` names after `prefix`, unless it is revoked or names none.
    std::optional<QString> email(const QString& value, const QString& prefix) const
    {
        if (!value.startsWith(prefix))
            return std::nullopt;
        {
            std::scoped_lock lock(m_mutex);
            // Revocation is checked on the whole string, so revoking one serial leaves the
            // address's other values valid. The lock is released before parsing, which needs no
            // state.
            if (m_state.revoked.contains(value))
                return std::nullopt;
        }
        // For example, "fixture:<addr>#3" with the token prefix gives "<addr>". A seeded token
        // without "#" gives the whole remainder, and a bare prefix gives an empty string, which is
        // refused.
        const QString address = value.mid(prefix.size()).section(u'#', 0, 0);
        if (address.isEmpty())
            return std::nullopt;
        return address;
    }

    QString validAddress(const QString& token) const
    {
        const std::optional<QString> address = email(token, tokenPrefix);
        // Only the token is checked here, not whether the service is offline; callers that must
        // fail offline call requireOnline first.
        if (!address)
            throw HalcyraError::unauthorized();
        return *address;
    }

    // The address of a handoff code that can still sign in, checked after the connection.
    QString handoffAddress(const QString& code) const
    {
        requireOnline();
        const std::optional<QString> address = email(code, handoffPrefix);
        // A consumed code is in the revoked set, so a second use also ends up here.
        if (!address)
            throw handoffExpired();
        return *address;
    }

    HalcyraAccount account(const QString& address) const
    {
        int registration = 0;
        {
            std::scoped_lock lock(m_mutex);
            // The number of times this address's account was deleted, or 0 if never. account()
            // mixes it into the ID, so a deleted and re-created address gets a new ID.
            if (const auto found = m_state.deletions.find(address); found != m_state.deletions.end())
                registration = found->second;
        }
        return FixtureBackend::account(address, registration);
    }

    // A new token or credential with `prefix`, recorded for `address`.
    QString issue(const QString& prefix, const QString& address)
    {
        std::scoped_lock lock(m_mutex);
        // One counter serves every prefix and address, so issued values never repeat. For example,
        // after four issues the next token is "fixture:<addr>#5".
        ++m_state.issued;
        const QString value = prefix + address + u'#' + QString::number(m_state.issued);
        // Recorded under the address so that revokeAll can find every value issued for it.
        m_state.issuedFor[address].insert(value);
        return value;
    }

    HalcyraSignedIn signedIn(const QString& address)
    {
        const QString token = issue(tokenPrefix, address);
        return HalcyraSignedIn { token, account(address) };
    }

    void revokeAll(const QString& address)
    {
        std::scoped_lock lock(m_mutex);
        if (const auto found = m_state.issuedFor.find(address); found != m_state.issuedFor.end()) {
            // Moves everything issued for the address into revoked and forgets the list, so a new
            // sign-in starts a fresh list.
            m_state.revoked.unite(found->second);
            m_state.issuedFor.erase(found);
        }
        // The seeded token has no serial and was never issued here.
        m_state.revoked.insert(tokenPrefix + address);
    }

    void recordUse(const QString& app, const QDateTime& at)
    {
        std::scoped_lock lock(m_mutex);
        const auto found = m_state.usage.find(app);
        if (found == m_state.usage.end()) {
            // The first use sets both the first and the last time; later uses widen the range in
            // either direction.
            m_state.usage[app] = AppUse { at, at };
            return;
        }
        found->second.first = std::min(found->second.first, at);
        found->second.last = std::max(found->second.last, at);
    }

    void deleted(const QString& address)
    {
        std::scoped_lock lock(m_mutex);
        ++m_state.deletions[address];
        // Usage is not kept per address, so deleting any account clears the recorded use of every
        // app.
        m_state.usage.clear();
    }

    void consume(const QString& code)
    {
        std::scoped_lock lock(m_mutex);
        // Revoking the code makes any later preview or sign-in with it throw handoffExpired.
        m_state.revoked.insert(code);
    }

private:
    // Mutable so the const readers can lock it too.
    mutable std::mutex m_mutex;
    State m_state;
};

FixtureBackend::FixtureBackend()
    : FixtureBackend(State {})
{
}

FixtureBackend::FixtureBackend(State state)
    : m_service(std::make_shared<Service>(std::move(state)))
{
}

HalcyraAccount FixtureBackend::account(const QString& address, int registration)
{
    // The key is the address alone for the first registration and "address#n" after n deletions,
    // so each registration gets its own stable ID.
    const QString key = registration == 0 ? address : address + u'#' + QString::number(registration);
    // The same key always hashes to the same bytes, so IDs are stable across runs and Service
    // instances.
    QByteArray bytes = sha256(key.toUtf8()).left(16);
    // Sets the UUID version nibble to 4 (byte 6 keeps its low nibble under 0x40) and the variant
    // bits of byte 8 to binary 10, following the RFC 4122 layout.
    bytes[6] = char((quint8(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80);
    // The name is left empty here; snapshot fills it in from State's names.
    return HalcyraAccount { QUuid::fromRfc4122(bytes), address, std::nullopt,
        address.endsWith(u'@' + testAccountDomain) };
}

HalcyraAccount FixtureBackend::account(const QString& address) const
{
    return m_service->account(address);
}

FixtureBackend::State FixtureBackend::state() const
{
    return m_service->state();
}

void FixtureBackend::change(const std::function<void(State&)>& change)
{
    m_service->change(change);
}

QFuture<QString> FixtureBackend::startEmailSignIn(const QString& email, std::stop_token) const
{
    return onGlobalPool([email] {
        // The challenge handed back is the lower-cased address itself, which finishEmailSignIn
        // then signs into. The offline flag is not checked.
        if (!email.contains(u'@'))
            throw HalcyraError(QStringLiteral("bad_request"),
                translated(QT_TRANSLATE_NOOP("FixtureBackend", "Enter an email address.")));
        return email.toLower();
    });
}

QFuture<HalcyraSignedIn> FixtureBackend::finishEmailSignIn(
    const QString& challenge, const QString& code, const QString&, std::stop_token) const
{
    // Copies the shared Service pointer, so the future can finish even after this backend is gone.
    return onGlobalPool([service = m_service, challenge, code] {
        if (code != emailSignInCode)
            throw HalcyraError(QStringLiteral("wrong_code"),
                translated(
                    QT_TRANSLATE_NOOP("FixtureBackend", "That code isn\u2019t right. Check the email and try again.")));
        return service->signedIn(challenge);
    });
}

QFuture<HalcyraSignedIn> FixtureBackend::signInWithApple(
    const AppleCredential&, const QString&, const QString&, std::stop_token) const
{
    return onGlobalPool([service = m_service] {
        // The flag is read from a snapshot of State taken when the call runs, not when it was
        // queued.
        if (!service->state().appleSignIn)
            throw HalcyraError::appleSignInUnavailable();
        return service->signedIn(appleAddress);
    });
}

QFuture<PasskeyChallenge> FixtureBackend::passkeySignInChallenge(std::stop_token) const
{
    return onGlobalPool([] {
        return PasskeyChallenge { challengeID, QByteArray(32, '\x01'), std::nullopt, std::nullopt };
    });
}

QFuture<HalcyraSignedIn> FixtureBackend::signInWithPasskey(
    const QString&, const PasskeyAssertion&, const QString&, std::stop_token) const
{
    return onGlobalPool([service = m_service] { return service->signedIn(passkeyAddress); });
}

QFuture<HalcyraSignedIn> FixtureBackend::exchangeCode(
    const QString&, const QString&, const QString&, const QString&, std::stop_token) const
{
    return onGlobalPool([service = m_service] { return service->signedIn(webAddress); });
}

QFuture<PasskeyChallenge> FixtureBackend::passkeyRegistrationChallenge(const QString& token, std::stop_token) const
{
    return onGlobalPool([service = m_service, token] {
        // The challenge carries the account's ID bytes and email. An invalid token throws before
        // any challenge is built.
        const HalcyraAccount account = service->account(service->validAddress(token));
        return PasskeyChallenge { challengeID, QByteArray(32, '\x02'), account.id.toRfc4122(), account.email };
    });
}

QFuture<void> FixtureBackend::addPasskey(
    const QString& token, const QString&, const QByteArray&, const QByteArray&, std::stop_token) const
{
    // Only the token is checked; nothing is stored, so a passkey added here changes nothing later.
    return onGlobalPool([service = m_service, token] { service->validAddress(token); });
}

QFuture<HalcyraSnapshot> FixtureBackend::snapshot(
    const QString& token, const QString& app, std::optional<HalcyraDistribution>, std::stop_token) const
{
    return onGlobalPool([service = m_service, token, app] {
        service->requireOnline();
        const QString address = service->validAddress(token);
        // Only apps the catalog knows are recorded; an unknown app ID is still answered but leaves
        // no usage behind.
        if (HalcyraCatalog::app(app))
            service->recordUse(app, QDateTime::currentDateTimeUtc());
        HalcyraAccount account = service->account(address);
        // Read after recordUse, so this snapshot already includes the use just recorded.
        const State state = service->state();
        if (const auto name = state.names.find(address); name != state.names.end())
            account.name = name->second;
        return HalcyraSnapshot { account };
    });
}

QFuture<void> FixtureBackend::signOut(const QString&, std::stop_token) const
{
    // A plain sign-out leaves the token valid, as the service's own does until it expires.
    return onGlobalPool([] {});
}

QFuture<void> FixtureBackend::deleteAccount(const QString& token, std::stop_token) const
{
    return onGlobalPool([service = m_service, token] {
        // No offline check here. The account's deletion count rises before its tokens are revoked,
        // so the next sign-in with this address gets a new account ID.
        const QString address = service->validAddress(token);
        service->deleted(address);
        service->revokeAll(address);
    });
}

QFuture<HalcyraSignInMethods> FixtureBackend::signInMethods(const QString&, std::stop_token) const
{
    return onGlobalPool([service = m_service] {
        service->requireOnline();
        const State state = service->state();
        // Fields by position: the first and fourth follow appleSignIn, the second is always true,
        // and the third follows emailCode.
        return HalcyraSignInMethods { state.appleSignIn, true, state.emailCode, state.appleSignIn };
    });
}

QFuture<HalcyraIssuedCredential> FixtureBackend::issueSyncedCredential(const QString& token, std::stop_token) const
{
    return onGlobalPool([service = m_service, token] {
        service->requireOnline();
        const QString credential = service->issue(credentialPrefix, service->validAddress(token));
        // The part after the last '#' is the serial, so "hxc_fixture:<addr>#7" yields "7"
        // alongside the full credential.
        return HalcyraIssuedCredential { credential.section(u'#', -1), credential };
    });
}

QFuture<HalcyraSignedIn> FixtureBackend::signInWithSyncedCredential(
    const QString& credential, const QString&, const QString&, std::stop_token) const
{
    return onGlobalPool([service = m_service, credential] {
        service->requireOnline();
        // The credential is not consumed: it keeps working until revokeAll runs for its address,
        // and each use issues a new token.
        const std::optional<QString> address = service->email(credential, credentialPrefix);
        if (!address)
            throw HalcyraError(QStringLiteral("synced_credential_revoked"),
                translated(QT_TRANSLATE_NOOP("FixtureBackend", "Sign in to continue.")));
        return service->signedIn(*address);
    });
}

QFuture<HalcyraAccount> FixtureBackend::previewHandoff(const QString& code, const QString&, std::stop_token) const
{
    // Only looks, and never consumes the code, so a preview can be followed by signInWithHandoff.
    return onGlobalPool([service = m_service, code] { return service->account(service->handoffAddress(code)); });
}

QFuture<HalcyraSignedIn> FixtureBackend::signInWithHandoff(
    const QString& code, const QString&, const QString&, std::stop_token) const
{
    return onGlobalPool([service = m_service, code] {
        const QString address = service->handoffAddress(code);
        // The address is checked first, so an expired code throws before the code is revoked or a
        // token is issued.
        service->consume(code);
        return service->signedIn(address);
    });
}

QFuture<QList<HalcyraAppInfo>> FixtureBackend::apps(const QString& token, std::stop_token) const
{
    return onGlobalPool([service = m_service, token] {
        service->requireOnline();
        service->validAddress(token);
        const State state = service->state();
        QList<HalcyraAppInfo> listed;
        // Every catalog row is listed in catalog order, whether or not it was used. An app counts
        // as released only when the catalog row has a bundle ID, and its dates come from State's
        // usage when a use was recorded.
        for (const HalcyraCatalogApp& row : HalcyraCatalog::apps()) {
            HalcyraAppInfo app;
            app.id = row.id;
            app.name = row.name;
            app.summary = row.summary;
            app.platforms = row.platforms;
            app.category = row.category;
            app.released = row.bundleID.has_value();
            app.bundleId = row.bundleID;
            app.siteUrl = row.siteURL;
            if (const auto use = state.usage.find(row.id); use != state.usage.end()) {
                app.firstUsedAt = use->second.first;
                app.lastUsedAt = use->second.last;
            }
            listed.append(app);
        }
        return listed;
    });
}

QFuture<void> FixtureBackend::signOutEverywhere(const QString& token, std::stop_token) const
{
    return onGlobalPool([service = m_service, token] {
        service->requireOnline();
        // Revokes every token and credential for the account, including the token that made this
        // call, along with the seeded one.
        service->revokeAll(service->validAddress(token));
    });
}

} // namespace HalcyraKit
