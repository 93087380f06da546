#pragma once

#include "Halcyra.h"

#include "UserDefaults.h"

#include <QProcessEnvironment>

#include <memory>

namespace HalcyraKit::FixtureWorld {

// The account object of the interface tests: the fixture service, the session and synced
// credential in memory, passkeys that always succeed and an opener that opens nothing. When
// TREVIK_AX_HALCYRA_ACCOUNT names an address, the device starts signed in as its lower-cased
// form with the seeded token, named TREVIK_AX_HALCYRA_NAME when that is set.
std::unique_ptr<Halcyra> make(
    HalcyraConfiguration configuration, const QProcessEnvironment& environment, Platform::UserDefaults cache);

// Lets Halcyra::make reach the world above, with the standard user defaults, in this process.
void install();

} // namespace HalcyraKit::FixtureWorld
