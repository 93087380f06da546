/*
 * Both ceremonies return fixed values at once; registration returns a default-constructed
 * PasskeyRegistration, and the assertion leaves every other field empty.
 */
#include "FixturePasskeys.h"

namespace HalcyraKit {

QCoro::Task<PasskeyAssertion> FixturePasskeys::assertPasskey(QByteArray)
{
    co_return PasskeyAssertion { QByteArray(1, '\x01'), {}, {}, {} };
}

QCoro::Task<PasskeyRegistration> FixturePasskeys::registerPasskey(QByteArray, QByteArray, QString)
{
    co_return PasskeyRegistration {};
}

} // namespace HalcyraKit
