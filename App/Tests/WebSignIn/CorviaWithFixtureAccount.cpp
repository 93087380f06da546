// Linked with the application's own main() into a test build whose account object is the
// in-memory account service: every sign-in method succeeds by the fixture's fixed rules (a web
// sign-in signs in as FixtureBackend::webAddress), with nothing reaching the real service.
// Everything else, from start-up and the first-run window to the single instance that takes a
// second start's links, is the application's.

#include "FixtureWorld.h"
#include "HalcyraConfiguration.h"
#include "ShellAccount.h"

#include "UserDefaults.h"

namespace {

const bool replaced = [] {
    corvia::replaceAccountMaker([](const QProcessEnvironment& environment) {
        return HalcyraKit::FixtureWorld::make(
            HalcyraKit::HalcyraConfiguration::app(QStringLiteral("corvia"), std::nullopt, environment, false),
            environment, Platform::UserDefaults::standard());
    });
    return true;
}();

} // namespace
