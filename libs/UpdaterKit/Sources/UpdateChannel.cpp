/*
 * Maps each channel to its display title and to the single feed channel name it accepts.
 */
#include "UpdateChannel.h"

namespace UpdaterKit {

namespace {

constexpr Platform::RawValueTable<UpdateChannel, 3> titles { {
    { UpdateChannel::stable, "Stable" },
    { UpdateChannel::latest, "Latest" },
    { UpdateChannel::nightly, "Nightly" },
} };

} // namespace

QString title(UpdateChannel channel)
{
    return Platform::lookupText(titles, channel);
}

// Holds only the channel's own raw value, such as "nightly" for nightly.
QSet<QString> allowedChannels(UpdateChannel channel)
{
    return { toString(channel) };
}

} // namespace UpdaterKit
