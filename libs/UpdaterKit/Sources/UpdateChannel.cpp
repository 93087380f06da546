#include "UpdateChannel.h"

namespace UpdaterKit {

QString toString(UpdateChannel channel)
{
    switch (channel) {
    case UpdateChannel::stable:
        return QStringLiteral("stable");
    case UpdateChannel::latest:
        return QStringLiteral("latest");
    case UpdateChannel::nightly:
        return QStringLiteral("nightly");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<UpdateChannel> updateChannelFromString(const QString& raw)
{
    for (const UpdateChannel channel : allUpdateChannels)
        if (toString(channel) == raw)
            return channel;
    return std::nullopt;
}

QString title(UpdateChannel channel)
{
    switch (channel) {
    case UpdateChannel::stable:
        return QStringLiteral("Stable");
    case UpdateChannel::latest:
        return QStringLiteral("Latest");
    case UpdateChannel::nightly:
        return QStringLiteral("Nightly");
    }
    Q_UNREACHABLE();
    return {};
}

QSet<QString> allowedChannels(UpdateChannel channel)
{
    return { toString(channel) };
}

} // namespace UpdaterKit
