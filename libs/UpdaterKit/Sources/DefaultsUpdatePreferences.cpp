/*
 * Stores the update channel as text under one key of the user's defaults and reads it back through
 * fromString.
 */
#include "DefaultsUpdatePreferences.h"

namespace UpdaterKit {

DefaultsUpdatePreferences::DefaultsUpdatePreferences(Platform::UserDefaults defaults)
    : m_defaults(std::move(defaults))
{
}

std::optional<UpdateChannel> DefaultsUpdatePreferences::readChannel() const
{
    const QVariant value = m_defaults.value(key);
    // A value stored as any type but text reads as no channel rather than being converted.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return fromString<UpdateChannel>(value.toString());
}

void DefaultsUpdatePreferences::writeChannel(UpdateChannel channel)
{
    m_defaults.setValue(key, toString(channel));
}

} // namespace UpdaterKit
