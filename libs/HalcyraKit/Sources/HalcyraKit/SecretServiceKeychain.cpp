#include "SecretServiceKeychain.h"

#include "UnifiedLog.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <memory>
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
    g_hash_table_replace(table, g_strdup(name), g_strdup(value.constData()));
}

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

// Logs why a call failed (the service's message names no secret) and gives its status.
KeychainStatus failure(const char* operation, GError* error)
{
    Error owned(error);
    if (owned && g_error_matches(owned.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return KeychainStatusCode::interactionNotAllowed;
    qCWarning(keychainLog(), "The keyring could not %s: %s", operation,
        owned ? owned->message : "no keyring service or default keyring");
    return KeychainStatusCode::notAvailable;
}

// The shared connection to the Secret Service, or the status of the failure.
GObjectPointer<SecretService> connectService(KeychainStatus& status)
{
    GError* error = nullptr;
    GObjectPointer<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    status = service ? KeychainStatusCode::success : failure("be reached", error);
    return service;
}

struct Search {
    KeychainStatus status = KeychainStatusCode::success;
    std::vector<GObjectPointer<SecretItem>> items;
};

// The items at `key` (holding `fingerprint` when one is given) in every keyring, locked ones
// included. status is itemNotFound for none and interactionNotAllowed when one is locked.
Search search(const KeychainItemKey& key, const std::optional<QByteArray>& fingerprint, bool loadSecrets = false)
{
    Search result;
    auto service = connectService(result.status);
    if (!service)
        return result;
    auto query = attributes(key, fingerprint);
    const int flags = SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
    GError* error = nullptr;
    GList* found = secret_service_search_sync(
        service.get(), itemSchema(), query.get(), SecretSearchFlags(flags), nullptr, &error);
    if (error) {
        result.status = failure("be searched", error);
        g_list_free_full(found, g_object_unref);
        return result;
    }
    bool locked = false;
    for (GList* element = found; element; element = element->next) {
        auto* item = static_cast<SecretItem*>(element->data);
        locked = locked || secret_item_get_locked(item);
        result.items.emplace_back(item);
    }
    g_list_free(found);
    if (result.items.empty())
        result.status = KeychainStatusCode::itemNotFound;
    else if (locked)
        result.status = KeychainStatusCode::interactionNotAllowed;
    return result;
}

// An exclusive flock on the shared lock file, held for the guard's lifetime. Every process of
// the maker's apps opens the file itself, so the lock also separates threads of one process.
class LockFileGuard {
public:
    LockFileGuard()
    {
        const QString path = SecretServiceKeychain::lockFilePath();
        if (path.isEmpty())
            return;
        m_descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_descriptor < 0) {
            qCWarning(keychainLog(), "The keychain lock file could not be opened: %s", strerror(errno));
            return;
        }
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

std::shared_ptr<Keychain> Keychain::system()
{
    static const std::shared_ptr<Keychain> keychain = std::make_shared<SecretServiceKeychain>();
    return keychain;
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
    Search found = search(key, std::nullopt, true);
    if (found.status != KeychainStatusCode::success)
        return { found.status, std::nullopt };
    Secret secret(secret_item_get_secret(found.items.front().get()));
    if (!secret)
        return { KeychainStatusCode::interactionNotAllowed, std::nullopt };
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret.get(), &length);
    return { KeychainStatusCode::success, QByteArray(bytes, qsizetype(length)) };
}

KeychainStatus SecretServiceKeychain::find(const KeychainItemKey& key)
{
    return search(key, std::nullopt).status;
}

KeychainStatus SecretServiceKeychain::update(
    const KeychainItemKey& key, const QByteArray& data, const std::optional<QByteArray>& fingerprint)
{
    LockFileGuard lock;
    if (!lock.isHeld())
        return KeychainStatusCode::lockFileFailed;
    Search found = search(key, std::nullopt);
    if (found.status != KeychainStatusCode::success)
        return found.status;
    const Secret secret = secretValue(data);
    for (const auto& item : found.items) {
        GError* error = nullptr;
        if (!secret_item_set_secret_sync(item.get(), secret.get(), nullptr, &error))
            return failure("replace an item", error);
        if (!fingerprint)
            continue;
        // The item's own attributes with the new fingerprint, so its accessibility class and
        // schema stay as they were created.
        Attributes changed(secret_item_get_attributes(item.get()));
        insert(changed.get(), "generic", fingerprint->toHex());
        if (!secret_item_set_attributes_sync(item.get(), nullptr, changed.get(), nullptr, &error))
            return failure("replace an item's fingerprint", error);
    }
    return KeychainStatusCode::success;
}

KeychainStatus SecretServiceKeychain::add(const KeychainItemKey& key, const QByteArray& data,
    const std::optional<QByteArray>& fingerprint, KeychainAccessibility accessibility)
{
    LockFileGuard lock;
    if (!lock.isHeld())
        return KeychainStatusCode::lockFileFailed;
    Search found = search(key, std::nullopt);
    if (found.status == KeychainStatusCode::success)
        return KeychainStatusCode::duplicateItem;
    if (found.status != KeychainStatusCode::itemNotFound)
        return found.status;

    KeychainStatus status = KeychainStatusCode::success;
    auto service = connectService(status);
    if (!service)
        return status;
    GError* error = nullptr;
    GObjectPointer<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    if (!collection)
        return failure("find the default keyring", error);
    if (secret_collection_get_locked(collection.get()))
        return KeychainStatusCode::interactionNotAllowed;

    auto written = attributes(key, fingerprint);
    insert(written.get(), "accessibility", accessibilityText(accessibility));
    const QByteArray label = (key.service + QStringLiteral(" (") + key.account + QLatin1Char(')')).toUtf8();
    const Secret secret = secretValue(data);
    GObjectPointer<SecretItem> item(secret_item_create_sync(collection.get(), itemSchema(), written.get(),
        label.constData(), secret.get(), SECRET_ITEM_CREATE_NONE, nullptr, &error));
    if (!item)
        return failure("create an item", error);
    return KeychainStatusCode::success;
}

KeychainStatus SecretServiceKeychain::remove(const KeychainItemKey& key, const std::optional<QByteArray>& fingerprint)
{
    LockFileGuard lock;
    if (!lock.isHeld())
        return KeychainStatusCode::lockFileFailed;
    Search found = search(key, fingerprint);
    if (found.status != KeychainStatusCode::success)
        return found.status;
    for (const auto& item : found.items) {
        GError* error = nullptr;
        if (!secret_item_delete_sync(item.get(), nullptr, &error))
            return failure("delete an item", error);
    }
    return KeychainStatusCode::success;
}

} // namespace HalcyraKit
