#pragma once

#include <QSet>
#include <QString>

#include <array>
#include <optional>

namespace UpdaterKit {

// The release stream an application follows. Each channel has its own feed document, and the
// feed tags an item with the raw value of the channel it belongs to.
enum class UpdateChannel { stable, latest, nightly };

// Every channel, in the order a picker lists them.
inline constexpr std::array<UpdateChannel, 3> allUpdateChannels { UpdateChannel::stable, UpdateChannel::latest,
    UpdateChannel::nightly };

// The stored and feed form: "stable", "latest", "nightly".
QString toString(UpdateChannel channel);

// The channel whose raw value is exactly `raw` (case-sensitive), or none: "Latest", "beta" and
// the empty string name no channel.
std::optional<UpdateChannel> updateChannelFromString(const QString& raw);

// The name shown to the user: "Stable", "Latest", "Nightly".
QString title(UpdateChannel channel);

// The feed channel names whose items an application on `channel` may take: the channel's own
// raw value alone. Items without a channel tag are taken on every channel; that rule belongs to
// whoever filters, not to this set.
QSet<QString> allowedChannels(UpdateChannel channel);

} // namespace UpdaterKit
