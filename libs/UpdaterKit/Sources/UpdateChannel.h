#pragma once

#include "RawValueEnum.h"

#include <QSet>
#include <QString>

namespace UpdaterKit {

// The release stream an application follows. Each channel has its own feed document, and the
// feed tags an item with the raw value of the channel it belongs to: "stable", "latest",
// "nightly". Parsing accepts exactly these (case-sensitive): "Latest", "beta" and the empty
// string name no channel. `allCases<UpdateChannel>()` lists them in the order a picker shows.
enum class UpdateChannel { stable, latest, nightly };

using Platform::allCases;
using Platform::fromString;
using Platform::toString;

// The name shown to the user: "Stable", "Latest", "Nightly".
QString title(UpdateChannel channel);

// The feed channel names whose items an application on `channel` may take: the channel's own
// raw value alone. Items without a channel tag are taken on every channel; that rule belongs to
// whoever filters, not to this set.
QSet<QString> allowedChannels(UpdateChannel channel);

} // namespace UpdaterKit

template <> struct Platform::RawValues<UpdaterKit::UpdateChannel> {
    using C = UpdaterKit::UpdateChannel;
    static constexpr Platform::RawValueTable<C, 3> table { {
        { C::stable, "stable" },
        { C::latest, "latest" },
        { C::nightly, "nightly" },
    } };
};
