#pragma once

#include "UpdateChannel.h"

#include <optional>

namespace UpdaterKit {

// Where the chosen update channel is kept between launches.
class UpdateChannelPreferences {
public:
    virtual ~UpdateChannelPreferences() = default;

    // The stored channel, or none when nothing usable is stored.
    virtual std::optional<UpdateChannel> readChannel() const = 0;
    virtual void writeChannel(UpdateChannel channel) = 0;
};

} // namespace UpdaterKit
