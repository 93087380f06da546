#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

namespace Platform {

// The user's defaults: small preferences kept between launches. The standard store is the
// application's settings file in the user's configuration folder; tests pass a file of
// their own.
class UserDefaults {
public:
    // The application's own store.
    static UserDefaults standard();
    // A store kept in the INI file at `filePath`.
    explicit UserDefaults(const QString& filePath);

    bool contains(const QString& key) const { return m_settings->contains(key); }
    QVariant value(const QString& key, const QVariant& fallback = {}) const { return m_settings->value(key, fallback); }
    bool boolValue(const QString& key) const { return m_settings->value(key, false).toBool(); }
    QString stringValue(const QString& key) const { return m_settings->value(key).toString(); }
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

private:
    explicit UserDefaults(std::shared_ptr<QSettings> settings);
    std::shared_ptr<QSettings> m_settings;
};

} // namespace Platform
