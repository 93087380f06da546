#include "HalcyraLinks.h"

#include "HalcyraDeployment.h"

namespace HalcyraKit::HalcyraLinks {

QUrl openURL(const QString& bundleID)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromLatin1(HalcyraDeployment::webHost));
    // Decoded mode takes "%", "?" and "#" in an identifier literally and encodes them, so they
    // can neither end the path nor decode into something else.
    url.setPath(QStringLiteral("/open/") + bundleID, QUrl::DecodedMode);
    return url;
}

} // namespace HalcyraKit::HalcyraLinks
