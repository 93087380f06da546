/*
 * Assembles the interface-test account object. It uses one fixture backend, which both the gateway
 * and the seeded session read. When the environment names an address, the in-memory session store
 * is seeded with that address's token before Halcyra is built. install registers this builder as
 * the fixture-world factory.
 */
#include "FixtureWorld.h"

#include "FixtureAppOpener.h"
#include "FixtureBackend.h"
#include "FixtureGateway.h"
#include "FixturePasskeys.h"
#include "MemorySessionStore.h"
#include "MemorySyncedCredentialStore.h"

namespace HalcyraKit::FixtureWorld {

std::unique_ptr<Halcyra> make(
    HalcyraConfiguration configuration, const QProcessEnvironment& environment, Platform::UserDefaults cache)
{
    auto backend = std::make_shared<FixtureBackend>();
    auto sessions = std::make_shared<MemorySessionStore>();
    // The address is lower-cased before both the seeded token and the name key use it, so the two
    // always match.
    const QString address = environment.value(QStringLiteral("TREVIK_AX_HALCYRA_ACCOUNT")).toLower();
    // A value without "@" seeds nothing, and an unset variable reads as empty, so the device then
    // starts signed out.
    if (address.contains(u'@')) {
        try {
            // "fixture:" plus the address is the seeded bearer form that the backend reads back.
            // The account is taken in the address's current registration.
            sessions->save(StoredSession { QStringLiteral("fixture:") + address, backend->account(address) });
        } catch (const std::exception&) {
            // The world then starts signed out, which the test sees at once.
        }
        const QString name = environment.value(QStringLiteral("TREVIK_AX_HALCYRA_NAME"));
        // The name is stored only when an address was seeded, and it goes under the lower-cased
        // address.
        if (!name.isEmpty())
            backend->change([&](FixtureBackend::State& state) { state.names[address] = name; });
    }
    auto halcyra = std::make_unique<Halcyra>(std::move(configuration), backend, std::move(sessions),
        std::make_shared<MemorySyncedCredentialStore>(), std::make_shared<FixturePasskeys>(),
        std::make_shared<FixtureAppOpener>(), std::move(cache));
    // The gateway gets the same backend instance, so both see one shared state.
    halcyra->setFixtureGateway(FixtureGateway::forFixtureWorld(backend, environment));
    return halcyra;
}

void install()
{
    // The registered factory always passes the standard user defaults as the cache.
    Halcyra::registerFixtureWorld([](HalcyraConfiguration configuration, const QProcessEnvironment& environment) {
        return make(std::move(configuration), environment, Platform::UserDefaults::standard());
    });
}

} // namespace HalcyraKit::FixtureWorld
