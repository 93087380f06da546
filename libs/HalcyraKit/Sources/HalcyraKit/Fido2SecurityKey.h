#pragma once

#include "SecurityKeyAuthenticator.h"

namespace HalcyraKit {

// A FIDO2 security key on USB, through libfido2: the first key the system lists. Sign-in asks
// for user presence only, without a PIN, and new credentials are discoverable ES256 keys, so
// that signing in needs no list of credentials. A key that insists on its PIN refuses, which
// the caller reports as a ceremony that failed.
class Fido2SecurityKey final : public SecurityKeyAuthenticator {
public:
    Fido2SecurityKey();

    SecurityKeyAnswer perform(const SecurityKeyRequest& request, std::stop_token cancel) override;
};

} // namespace HalcyraKit
