/*
 * Wraps a shared QSettings in INI format. Copies of a UserDefaults share one store, and each write
 * or removal is synced to disk at once.
 */
#include "UserDefaults.h"

namespace Platform {

UserDefaults UserDefaults::standard()
{
    // UserScope puts the INI file in the user's configuration folder.
    return UserDefaults(std::make_shared<QSettings>(
        QSettings::IniFormat, QSettings::UserScope, QStringLiteral("com.vexlo"), QStringLiteral("corvia")));
}

UserDefaults::UserDefaults(const QString& filePath)
    : m_settings(std::make_shared<QSettings>(filePath, QSettings::IniFormat))
{
}

UserDefaults::UserDefaults(std::shared_ptr<QSettings> settings)
    : m_settings(std::move(settings))
{
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

void UserDefaults::remove(const QString& key)
{
    m_settings->remove(key);
    m_settings->sync();
}

} // namespace Platform
