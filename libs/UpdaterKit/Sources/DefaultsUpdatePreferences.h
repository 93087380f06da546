#pragma once

#include "UpdateChannelPreferences.h"

#include "UserDefaults.h"

namespace UpdaterKit {

// The production channel preference: the raw value of the channel under "updateChannel" in the
// user's defaults. A missing value, a value that is not text, or text that is not exactly a raw
// value reads as no channel; such a value is left alone until the next write.
class DefaultsUpdatePreferences final : public UpdateChannelPreferences {
public:
    explicit DefaultsUpdatePreferences(Platform::UserDefaults defaults);

    std::optional<UpdateChannel> readChannel() const override;
    void writeChannel(UpdateChannel channel) override;

    static inline const QString key = QStringLiteral("updateChannel");

private:
    Platform::UserDefaults m_defaults;
};

} // namespace UpdaterKit
