/*
 * One QLoggingCategory per combined key lives in a mutex-guarded map that is never emptied, so
 * returned references stay valid.
 */
#include "UnifiedLog.h"

#include <QByteArray>

#include <map>
#include <memory>
#include <mutex>

namespace Platform {

namespace {

struct Entry {
    // QLoggingCategory keeps the pointer to its name, so the name lives beside it.
    QByteArray name;
    std::unique_ptr<QLoggingCategory> category;
};

} // namespace

const QLoggingCategory& logCategory(const QString& subsystem, const QString& category)
{
    static std::mutex mutex;
    static std::map<QString, Entry> categories;

    const QString key = subsystem + QLatin1Char('.') + category;
    std::lock_guard lock(mutex);
    auto it = categories.find(key);
    if (it == categories.end()) {
        Entry entry;
        entry.name = key.toUtf8();
        it = categories.emplace(key, std::move(entry)).first;
        // Built only after emplace, so it points at the name inside the map node, whose address
        // std::map keeps stable, and not at the moved-from local entry.
        it->second.category = std::make_unique<QLoggingCategory>(it->second.name.constData());
    }
    return *it->second.category;
}

} // namespace Platform
