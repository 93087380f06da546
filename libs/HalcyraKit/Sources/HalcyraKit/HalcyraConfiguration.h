#pragma once

#include "HalcyraDistribution.h"

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <optional>

namespace HalcyraKit {

// How the running app describes itself to the account service. The account core builds it once
// at launch and hands its values to the request layer, the keychain stores, passkeys and the
// web sign-in.
struct HalcyraConfiguration {
    // The running app's identifier in the catalogue, as the app passes it at launch.
    QString appID;
    HalcyraDistribution distribution = HalcyraDistribution::appStore;
    // The root of the account service: its JSON API and its web sign-in page.
    QUrl baseURL;
    // The root of the service's gateway; nothing in this program reads it.
    QUrl gatewayURL;
    // Shared by all of the maker's apps: the team identifier, a full stop, "com.vexlo.halcyra".
    QString keychainAccessGroup;
    // The service's web domain.
    QString passkeyRelyingParty;
    // What the app presents as a client of the service: its bundle identifier.
    QString clientID;

    bool operator==(const HalcyraConfiguration&) const = default;

    // Whether launch-environment overrides of the service addresses are honoured. This program
    // never honours them, so HALCYRA_BASE_URL and HALCYRA_GATEWAY_URL are never read.
    static constexpr bool honorsLaunchOverrides = false;

    // Builds the configuration of app `appID`. The distribution is `distribution` when given,
    // else the catalogue row's, else appStore. The addresses are the production service's;
    // only when `overrides` is true do HALCYRA_BASE_URL and HALCYRA_GATEWAY_URL of
    // `environment` replace them, each only when localServiceURL accepts it. The client
    // identifier is the catalogue row's bundle identifier, else the main bundle's, else empty.
    static HalcyraConfiguration app(const QString& appID, std::optional<HalcyraDistribution> distribution,
        const QProcessEnvironment& environment, bool overrides);
    // The same with the main bundle identifier given, for a host that is not this application.
    static HalcyraConfiguration app(const QString& appID, std::optional<HalcyraDistribution> distribution,
        const QProcessEnvironment& environment, bool overrides, const std::optional<QString>& mainBundleIdentifier);

    // A service address given as text, accepted when it parses, has a host and is either https
    // or http to a loopback host (localhost, 127.0.0.1 or ::1, in any case and with any port).
    // The accepted URL is returned as parsed; anything else is none.
    static std::optional<QUrl> localServiceURL(const QString& text);
};

} // namespace HalcyraKit
