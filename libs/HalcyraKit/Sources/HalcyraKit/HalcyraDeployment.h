#pragma once

// Where the account service of this build lives. A deployment to other servers changes this
// file and nothing else.
namespace HalcyraKit::HalcyraDeployment {

// The root of the account service: its JSON API and its web sign-in page.
inline constexpr const char* serviceURL = "https://account.halcyra.app";
// The root of the service's gateway. Nothing in this program calls it; it is configured so that
// the configuration describes the whole deployment.
inline constexpr const char* gatewayURL = "https://gateway.halcyra.app/v1/";
// The service's web domain: the host of the links that open the maker's apps signed in, of the
// web sign-in redirect, and the passkey relying party.
inline constexpr const char* webHost = "halcyra.app";
// The maker's developer team, which prefixes the keychain access group the maker's apps share.
inline constexpr const char* teamIdentifier = "V7XK3LQ9P2";

} // namespace HalcyraKit::HalcyraDeployment
