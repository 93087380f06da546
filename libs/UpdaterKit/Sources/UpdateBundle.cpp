/*
 * Fills the update bundle from the build's settings and derives a channel's feed address from the
 * configured feed address.
 */
#include "UpdateBundle.h"

#include "BuildInformation.h"

#include <QUrl>

namespace UpdaterKit {

namespace {

QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

} // namespace

// Empty build settings are left out, so lookups return none. The signed-feed flag is always
// stored, as a Bool.
UpdateBundle UpdateBundle::main()
{
    namespace Build = Platform::BuildInformation;
    UpdateBundle bundle;
    if (!Build::updateFeedURL.empty())
        bundle.info[feedURLKey] = text(Build::updateFeedURL);
    if (!Build::updateChannel.empty())
        bundle.info[channelKey] = text(Build::updateChannel);
    if (!Build::updatePublicKey.empty())
        bundle.info[publicEDKeyKey] = text(Build::updatePublicKey);
    bundle.info[requireSignedFeedKey] = Build::updateRequiresSignedFeed;
    if (!Build::buildNumber.empty())
        bundle.info[buildVersionKey] = text(Build::buildNumber);
    return bundle;
}

// Keeps the scheme, host and query and replaces only the last path component. For example,
// "/updates/appcast.xml" on latest becomes "/updates/appcast-latest.xml".
std::optional<QString> channelFeedURLString(const UpdateBundle& bundle, UpdateChannel channel)
{
    const std::optional<QString> configured = bundle.stringValue(UpdateBundle::feedURLKey);
    if (!configured)
        return std::nullopt;
    QUrl url(*configured, QUrl::StrictMode);
    if (configured->isEmpty() || !url.isValid() || url.isRelative())
        return std::nullopt;
    // The configured address names a file; whatever it is called, the channel's document sits
    // beside it.
    QString path = url.path();
    // Trailing slashes are dropped but "/" is kept. "/a/b/" becomes "/a/b", so its folder is
    // "/a/". A path of "/" or an empty path yields folder "/".
    while (path.endsWith(u'/') && path.size() > 1)
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral("/") : path.left(slash + 1);
    url.setPath(folder + QStringLiteral("appcast-") + toString(channel) + QStringLiteral(".xml"));
    return url.toString(QUrl::FullyEncoded);
}

} // namespace UpdaterKit
