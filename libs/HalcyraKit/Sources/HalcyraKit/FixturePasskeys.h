#pragma once

#include "PasskeyAuthenticating.h"

namespace HalcyraKit {

// The passkeys of tests and of the interface-test mode: every ceremony succeeds at once without
// looking at its arguments. The assertion's credential is the single byte 0x01 and everything
// else is empty.
class FixturePasskeys final : public PasskeyAuthenticating {
public:
    QCoro::Task<PasskeyAssertion> assertPasskey(QByteArray challenge) override;
    QCoro::Task<PasskeyRegistration> registerPasskey(QByteArray challenge, QByteArray userID, QString name) override;
};

} // namespace HalcyraKit
