/*
 * Assembles a configuration from the catalogue row, the deployment constants and, when asked, two
 * environment variables. The four-argument app() only forwards the running bundle identifier to
 * the five-argument one, which does all the work. The production addresses are parsed from the
 * deployment constants once and shared.
 */
#include "HalcyraConfiguration.h"

#include "HalcyraCatalog.h"
#include "HalcyraDecoder.h"
#include "HalcyraDeployment.h"
#include "MainBundle.h"

namespace HalcyraKit {

namespace {

const QUrl& productionServiceURL()
{
    // Parsed in strict mode on the first call and cached; later calls return the same URL.
    static const QUrl url(QString::fromLatin1(HalcyraDeployment::serviceURL), QUrl::StrictMode);
    return url;
}

const QUrl& productionGatewayURL()
{
    static const QUrl url(QString::fromLatin1(HalcyraDeployment::gatewayURL), QUrl::StrictMode);
    return url;
}

} // namespace

HalcyraConfiguration HalcyraConfiguration::app(const QString& appID, std::optional<HalcyraDistribution> distribution,
    const QProcessEnvironment& environment, bool overrides)
{
    return app(appID, distribution, environment, overrides, mainBundleIdentifier());
}

HalcyraConfiguration HalcyraConfiguration::app(const QString& appID, std::optional<HalcyraDistribution> distribution,
    const QProcessEnvironment& environment, bool overrides, const std::optional<QString>& mainBundleIdentifier)
{
    const auto row = HalcyraCatalog::app(appID);

    HalcyraConfiguration configuration;
    configuration.appID = appID;
    // The first value present wins. An id with no catalogue row and no distribution argument gives
    // appStore, and an explicit argument beats the row.
    configuration.distribution = distribution ? *distribution : row ? row->distribution : HalcyraDistribution::appStore;
    configuration.baseURL = productionServiceURL();
    configuration.gatewayURL = productionGatewayURL();
    // Each variable is judged on its own. An unset one reads as empty text, which localServiceURL
    // refuses, so that address stays the production one.
    if (overrides) {
        if (const auto url = localServiceURL(environment.value(QStringLiteral("HALCYRA_BASE_URL"))))
            configuration.baseURL = *url;
        if (const auto url = localServiceURL(environment.value(QStringLiteral("HALCYRA_GATEWAY_URL"))))
            configuration.gatewayURL = *url;
    }
    configuration.keychainAccessGroup
        = QString::fromLatin1(HalcyraDeployment::teamIdentifier) + QStringLiteral(".com.vexlo.halcyra");
    configuration.passkeyRelyingParty = QString::fromLatin1(HalcyraDeployment::webHost);
    // A row without a bundle identifier falls back to the given main bundle identifier, and an
    // empty client identifier results when that is none too.
    if (row && row->bundleID)
        configuration.clientID = *row->bundleID;
    else
        configuration.clientID = mainBundleIdentifier.value_or(QString());
    return configuration;
}

std::optional<QUrl> HalcyraConfiguration::localServiceURL(const QString& text)
{
    const auto url = urlFromText(text);
    if (!url)
        return std::nullopt;
    const QString host = url->host(QUrl::FullyDecoded).toLower();
    const QString scheme = url->scheme().toLower();
    if (host.isEmpty() || scheme.isEmpty())
        return std::nullopt;
    // Any https host is accepted, loopback or not.
    if (scheme == u"https")
        return url;
    const bool loopback = host == u"localhost" || host == u"127.0.0.1" || host == u"::1";
    if (scheme == u"http" && loopback)
        return url;
    return std::nullopt;
}

} // namespace HalcyraKit
