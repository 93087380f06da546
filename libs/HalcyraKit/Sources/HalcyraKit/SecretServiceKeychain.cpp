/*
 * Implements Keychain over the desktop Secret Service with libsecret's blocking calls. Each
 * operation builds a Call, which skips the service during a quiet period. Otherwise the Call arms
 * an AnswerDeadline, whose cancellable goes to each blocking libsecret call. Every status passes
 * through end(), which turns a timeout into notAvailable and starts the quiet period. Writes also
 * hold an flock on a lock file, so their search and the change after it don't interleave with
 * another writer using that file. Connection is the only state shared between calls.
 */
#include "SecretServiceKeychain.h"

#include "UnifiedLog.h"

#include <QFile>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// GLib's headers use "signals" as a member name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace HalcyraKit {

namespace {

const QLoggingCategory& keychainLog()
{
    return Platform::logCategory(QStringLiteral("com.vexlo.halcyra"), QStringLiteral("keychain"));
}

// Owning wrappers: each deleter drops the one reference the wrapper took over, so objects and
// errors returned by libsecret are released on every return path.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
template <typename T> using GObjectPointer = std::unique_ptr<T, GObjectUnref>;
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;
using Error = std::unique_ptr<GError, ErrorFree>;
using Secret = std::unique_ptr<SecretValue, SecretValueUnref>;

// The zero-initialized attribute array leaves the entry after the six names empty, which ends the
// list. Every attribute, the synchronizable flag and the fingerprint included, is stored as a
// string.
const SecretSchema* itemSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema built {};
        built.name = "com.vexlo.halcyra.KeychainItem";
        built.flags = SECRET_SCHEMA_NONE;
        const char* names[] = { "service", "account", "access-group", "synchronizable", "generic", "accessibility" };
        for (std::size_t index = 0; index < std::size(names); ++index)
            built.attributes[index] = { names[index], SECRET_SCHEMA_ATTRIBUTE_STRING };
        return built;
    }();
    return &schema;
}

const char* accessibilityText(KeychainAccessibility accessibility)
{
    switch (accessibility) {
    case KeychainAccessibility::afterFirstUnlock:
        return "afterFirstUnlock";
    case KeychainAccessibility::afterFirstUnlockThisDeviceOnly:
        return "afterFirstUnlockThisDeviceOnly";
    }
    Q_UNREACHABLE();
}

void insert(GHashTable* table, const char* name, const QByteArray& value)
{
    // The table owns both copies, freed with g_free. Replace lets a later insert of the same name
    // overwrite the earlier value, as update does for the fingerprint.
    g_hash_table_replace(table, g_strdup(name), g_strdup(value.constData()));
}

// Search and write attributes: the four key fields always, plus the fingerprint as lowercase hex
// under "generic" when one is given. The accessibility class is left out, so a search finds an
// item whatever its class.
Attributes attributes(const KeychainItemKey& key, const std::optional<QByteArray>& fingerprint)
{
    Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    insert(table.get(), "service", key.service.toUtf8());
    insert(table.get(), "account", key.account.toUtf8());
    insert(table.get(), "access-group", key.accessGroup.toUtf8());
    insert(table.get(), "synchronizable", key.synchronizable ? "1" : "0");
    if (fingerprint)
        insert(table.get(), "generic", fingerprint->toHex());
    return table;
}

Secret secretValue(const QByteArray& data)
{
    return Secret(secret_value_new(data.constData(), data.size(), "application/octet-stream"));
}

// Logs why a call failed (the service's message names no secret) and gives its status. A
// cancelled call ran out of time, which the call reports itself.
KeychainStatus failure(const char* operation, GError* error)
{
    // Takes ownership of the error, which is null when libsecret failed without one, and frees it
    // on return.
    Error owned(error);
    // A locked keyring maps to interactionNotAllowed, the same status a locked item gives in
    // search.
    if (owned && g_error_matches(owned.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return KeychainStatusCode::interactionNotAllowed;
    if (owned && g_error_matches(owned.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return KeychainStatusCode::notAvailable;
    qCWarning(keychainLog(), "The keyring could not %s: %s", operation,
        owned ? owned->message : "no keyring service or default keyring");
    return KeychainStatusCode::notAvailable;
}

// Cancels its cancellable once `limit` has passed, unless it is destroyed first.
class AnswerDeadline {
public:
    explicit AnswerDeadline(std::chrono::milliseconds limit)
        : m_cancellable(g_cancellable_new())
        , m_timer([this, limit](std::stop_token stop) {
            std::unique_lock lock(m_mutex);
            // The predicate is always false, so the wait ends only when `limit` elapses or the
            // jthread's stop is requested on destruction. Only the first case marks the deadline
            // expired and cancels.
            m_wake.wait_for(lock, stop, limit, [] { return false; });
            if (stop.stop_requested())
                return;
            // The flag is set before cancelling, so a call that fails as cancelled already sees
            // hasExpired() true when end() runs.
            m_expired = true;
            g_cancellable_cancel(m_cancellable.get());
        })
    {
    }
    AnswerDeadline(const AnswerDeadline&) = delete;
    AnswerDeadline& operator=(const AnswerDeadline&) = delete;

    GCancellable* cancellable() const { return m_cancellable.get(); }
    bool hasExpired() const { return m_expired; }

private:
    // Declared before the timer, which is stopped and joined first.
    GObjectPointer<GCancellable> m_cancellable;
    std::atomic<bool> m_expired = false;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::jthread m_timer;
};

// status is success only when at least one item was found and none is locked; the items own their
// references.
struct Search {
    KeychainStatus status = KeychainStatusCode::success;
    std::vector<GObjectPointer<SecretItem>> items;
};

// An exclusive flock on the shared lock file, held for the guard's lifetime. Every process of
// the maker's apps opens the file itself, so the lock also separates threads of one process.
class LockFileGuard {
public:
    // An empty runtime folder, or a failed open or flock, leaves the guard not held. Update, add
    // and remove then return lockFileFailed without touching the keyring.
    LockFileGuard()
    {
        const QString path = SecretServiceKeychain::lockFilePath();
        if (path.isEmpty())
            return;
        // O_NOFOLLOW refuses a symbolic link at the path, and mode 0600 gives a new file to its
        // owner only. O_CLOEXEC keeps the descriptor, and with it the lock, out of child
        // processes.
        m_descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_descriptor < 0) {
            qCWarning(keychainLog(), "The keychain lock file could not be opened: %s", strerror(errno));
            return;
        }
        // flock blocks until the lock is free; an interrupted wait is retried, and any other error
        // gives up.
        while (::flock(m_descriptor, LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
            qCWarning(keychainLog(), "The keychain lock file could not be locked: %s", strerror(errno));
            ::close(m_descriptor);
            m_descriptor = -1;
            return;
        }
    }
    ~LockFileGuard()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    LockFileGuard(const LockFileGuard&) = delete;
    LockFileGuard& operator=(const LockFileGuard&) = delete;

    bool isHeld() const { return m_descriptor >= 0; }

private:
    int m_descriptor = -1;
};

} // namespace

// One SecretServiceKeychain with default patience per process, made on first use. Every store
// built with the default argument shares its connection state and quiet period.
std::shared_ptr<Keychain> Keychain::system()
{
    static const std::shared_ptr<Keychain> keychain = std::make_shared<SecretServiceKeychain>();
    return keychain;
}

// How patient the keychain is, and whether the service keeps quiet for now.
struct SecretServiceKeychain::Connection {
    SecretServicePatience patience;
    std::mutex mutex;
    std::chrono::steady_clock::time_point quietUntil;
    bool answered = true;
};

// One call of the keychain: asks the service only when it is not keeping quiet, and then for
// at most the patience's answer time. end() turns the call's status into the caller's and
// notes whether the service answered.
class SecretServiceKeychain::Call {
public:
    // Decides once, at construction, whether this call asks; during a quiet period no deadline is
    // armed and no thread is started. For example, with a quiet time of 30 s, a call that times
    // out at t = 100 s makes every call begun before t = 130 s answer notAvailable at once.
    explicit Call(Connection& connection)
        : m_connection(connection)
    {
        std::scoped_lock lock(connection.mutex);
        if (std::chrono::steady_clock::now() < connection.quietUntil)
            return;
        m_deadline.emplace(connection.patience.answer);
    }

    // false while the service keeps quiet: the call then answers notAvailable without asking.
    bool asks() const { return m_deadline.has_value(); }
    // Dereferences the deadline, so it is valid only after asks() returned true, which every
    // caller checks first.
    GCancellable* cancellable() const { return m_deadline->cancellable(); }

    // libsecret's shared connection to the service for the rest of the call; null with the
    // failure's status.
    SecretService* service(KeychainStatus& status)
    {
        // The service is fetched at most once per call and then reused by search and add.
        status = KeychainStatusCode::success;
        if (!m_service) {
            GError* error = nullptr;
            m_service.reset(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable(), &error));
            if (!m_service)
                status = failure("be reached", error);
        }
        return m_service.get();
    }

    // The items at `key` (holding `fingerprint` when one is given) in every keyring, locked
    // ones included. status is itemNotFound for none and interactionNotAllowed when one is
    // locked.
    Search search(const KeychainItemKey& key, const std::optional<QByteArray>& fingerprint, bool loadSecrets = false)
    {
        Search result;
        SecretService* connected = service(result.status);
        if (!connected)
            return result;
        auto query = attributes(key, fingerprint);
        // SECRET_SEARCH_ALL returns every matching item, not just the first. Without
        // SECRET_SEARCH_UNLOCK, locked items come back as they are instead of being unlocked with
        // a prompt.
        const int flags = SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
        GError* error = nullptr;
        GList* found = secret_service_search_sync(
            connected, itemSchema(), query.get(), SecretSearchFlags(flags), cancellable(), &error);
        if (error) {
            result.status = failure("be searched", error);
            // On error the list, if any, is freed together with its items, since nothing took them
            // over.
            g_list_free_full(found, g_object_unref);
            return result;
        }
        bool locked = false;
        for (GList* element = found; element; element = element->next) {
            auto* item = static_cast<SecretItem*>(element->data);
            locked = locked || secret_item_get_locked(item);
            // The vector takes over each item's reference, so only the list nodes are freed below.
            result.items.emplace_back(item);
        }
        g_list_free(found);
        // A single locked item makes the whole search interactionNotAllowed, even when the others
        // are unlocked.
        if (result.items.empty())
            result.status = KeychainStatusCode::itemNotFound;
        else if (locked)
            result.status = KeychainStatusCode::interactionNotAllowed;
        return result;
    }

    // `status` as the caller gets it: notAvailable when the service did not answer in time,
    // after which it is left alone for the quiet time.
    KeychainStatus end(KeychainStatus status)
    {
        // A call that never asked reports notAvailable and leaves the answered flag as it was.
        if (!asks())
            return KeychainStatusCode::notAvailable;
        std::scoped_lock lock(m_connection.mutex);
        // A timeout counts only if the call also failed. A call whose deadline fired after it had
        // succeeded keeps its success and counts as answered.
        if (m_deadline->hasExpired() && status != KeychainStatusCode::success) {
            if (m_connection.answered)
                qCWarning(keychainLog(), "The keyring did not answer within %lld ms; it is left alone for %lld s",
                    static_cast<long long>(m_connection.patience.answer.count()),
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::seconds>(m_connection.patience.quiet).count()));
            m_connection.answered = false;
            m_connection.quietUntil = std::chrono::steady_clock::now() + m_connection.patience.quiet;
            return KeychainStatusCode::notAvailable;
        }
        // Any call answered in time, whether it succeeded or failed, marks the service as
        // answering again.
        if (!m_connection.answered)
            qCInfo(keychainLog(), "The keyring answers again");
        m_connection.answered = true;
        return status;
    }

private:
    Connection& m_connection;
    std::optional<AnswerDeadline> m_deadline;
    GObjectPointer<SecretService> m_service;
};

SecretServiceKeychain::SecretServiceKeychain(SecretServicePatience patience)
    : m_connection(std::make_unique<Connection>())
{
    m_connection->patience = patience;
}

// Drops libsecret's shared service connection for the whole process; the next service() call opens
// a new one.
void SecretServiceKeychain::disconnect()
{
    secret_service_disconnect();
}

SecretServiceKeychain::~SecretServiceKeychain() = default;

bool SecretServiceKeychain::answers() const
{
    std::scoped_lock lock(m_connection->mutex);
    return m_connection->answered;
}

QString SecretServiceKeychain::lockFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/com.vexlo.halcyra.keychain.lock");
}

Keychain::Read SecretServiceKeychain::read(const KeychainItemKey& key)
{
    Call call(*m_connection);
    if (!call.asks())
        return { call.end(KeychainStatusCode::notAvailable), std::nullopt };
    // Secrets are loaded with the search, so a missing or locked item has already ended the call
    // before any secret is read.
    Search found = call.search(key, std::nullopt, true);
    if (found.status != KeychainStatusCode::success)
        return { call.end(found.status), std::nullopt };
    // When several items match, only the first in the search's order is read.
    Secret secret(secret_item_get_secret(found.items.front().get()));
    // A secret that was not loaded is reported as a locked item.
    if (!secret)
        return { call.end(KeychainStatusCode::interactionNotAllowed), std::nullopt };
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret.get(), &length);
    return { call.end(KeychainStatusCode::success), QByteArray(bytes, qsizetype(length)) };
}

KeychainStatus SecretServiceKeychain::find(const KeychainItemKey& key)
{
    Call call(*m_connection);
    if (!call.asks())
        return call.end(KeychainStatusCode::notAvailable);
    return call.end(call.search(key, std::nullopt).status);
}

KeychainStatus SecretServiceKeychain::update(
    const KeychainItemKey& key, const QByteArray& data, const std::optional<QByteArray>& fingerprint)
{
    Call call(*m_connection);
    if (!call.asks())
        return call.end(KeychainStatusCode::notAvailable);
    // Taken before the search, so another writer holding the file cannot add or delete items
    // between this search and the changes below.
    LockFileGuard lock;
    if (!lock.isHeld())
        return KeychainStatusCode::lockFileFailed;
    // The search ignores the fingerprint, so every item at the key is rewritten, whatever
    // fingerprint it holds.
    Search found = call.search(key, std::nullopt);
    if (found.status != KeychainStatusCode::success)
        return call.end(found.status);
    const Secret secret = secretValue(data);
    // A failure stops the loop at that item; items changed before it keep their new secret.
    for (const auto& item : found.items) {
        GError* error = nullptr;
        if (!secret_item_set_secret_sync(item.get(), secret.get(), call.cancellable(), &error))
            return call.end(failure("replace an item", error));
        if (!fingerprint)
            continue;
        // The item's own attributes with the new fingerprint, so its accessibility class and
        // schema stay as they were created.
        Attributes changed(secret_item_get_attributes(item.get()));
        insert(changed.get(), "generic", fingerprint->toHex());
        if (!secret_item_set_attributes_sync(item.get(), nullptr, changed.get(), call.cancellable(), &error))
            return call.end(failure("replace an item's fingerprint", error));
    }
    return call.end(KeychainStatusCode::success);
}

KeychainStatus SecretServiceKeychain::add(const KeychainItemKey& key, const QByteArray& data,
    const std::optional<QByteArray>& fingerprint, KeychainAccessibility accessibility)
{
    Call call(*m_connection);
    if (!call.asks())
        return call.end(KeychainStatusCode::notAvailable);
    // Held across the search and the create, so two adds from processes sharing the lock file
    // cannot both see itemNotFound and both create.
    LockFileGuard lock;
    if (!lock.isHeld())
        return KeychainStatusCode::lockFileFailed;
    Search found = call.search(key, std::nullopt);
    // An unlocked item at the key makes this add a duplicate; a locked one returns
    // interactionNotAllowed from the next check.
    if (found.status == KeychainStatusCode::success)
        return call.end(KeychainStatusCode::duplicateItem);
    if (found.status != KeychainStatusCode::itemNotFound)
        return call.end(found.status);

    KeychainStatus status = KeychainStatusCode::success;
    SecretService* service = call.service(status);
    if (!service)
        return call.end(status);
    GError* error = nullptr;
    // New items always go into the default keyring, though searches look through every keyring.
    GObjectPointer<SecretCollection> collection(secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, call.cancellable(), &error));
    if (!collection)
        return call.end(failure("find the default keyring", error));
    if (secret_collection_get_locked(collection.get()))
        return call.end(KeychainStatusCode::interactionNotAllowed);

    auto written = attributes(key, fingerprint);
    // The accessibility class is written only at creation; update keeps it because it edits the
    // item's own attributes.
    insert(written.get(), "accessibility", accessibilityText(accessibility));
    // For example, service "s" and account "device" give the label "s (device)".
    const QByteArray label = (key.service + QStringLiteral(" (") + key.account + QLatin1Char(')')).toUtf8();
    const Secret secret = secretValue(data);
    GObjectPointer<SecretItem> item(secret_item_create_sync(collection.get(), itemSchema(), written.get(),
        label.constData(), secret.get(), SECRET_ITEM_CREATE_NONE, call.cancellable(), &error));
    if (!item)
        return call.end(failure("create an item", error));
    return call.end(KeychainStatusCode::success);
}

KeychainStatus SecretServiceKeychain::remove(const KeychainItemKey& key, const std::optional<QByteArray>& fingerprint)
{
    Call call(*m_connection);
    if (!call.asks())
        return call.end(KeychainStatusCode::notAvailable);
    LockFileGuard lock;
    if (!lock.isHeld())
        return KeychainStatusCode::lockFileFailed;
    // Unlike update, this search includes the fingerprint, so only items holding it are deleted,
    // and none matching gives itemNotFound.
    Search found = call.search(key, fingerprint);
    if (found.status != KeychainStatusCode::success)
        return call.end(found.status);
    for (const auto& item : found.items) {
        GError* error = nullptr;
        if (!secret_item_delete_sync(item.get(), call.cancellable(), &error))
            return call.end(failure("delete an item", error));
    }
    return call.end(KeychainStatusCode::success);
}

} // namespace HalcyraKit
