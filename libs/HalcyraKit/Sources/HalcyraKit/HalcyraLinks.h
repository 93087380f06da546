#pragma once

#include <QString>
#include <QUrl>

namespace HalcyraKit::HalcyraLinks {

// The link handed to an installed app of the maker so that it opens signed in: https on the
// service's web host, path "/open/" followed by the bundle identifier as given, no query. The
// path is percent-encoded where the identifier needs it, so the link is always formed.
QUrl openURL(const QString& bundleID);

} // namespace HalcyraKit::HalcyraLinks
