/*
 * Builds the fixture gateway and hands out copies of its state. forFixtureWorld reads the down
 * flag from the environment, and the mutex guards every read of the state.
 */
#include "FixtureGateway.h"

namespace HalcyraKit {

const QString FixtureGateway::downVariable = QStringLiteral("TREVIK_AX_HALCYRA_GATEWAY");

FixtureGateway::FixtureGateway(std::shared_ptr<FixtureBackend> backend, bool down, QString reply)
    : m_backend(std::move(backend))
{
    m_state.down = down;
    m_state.reply = std::move(reply);
}

std::shared_ptr<FixtureGateway> FixtureGateway::forFixtureWorld(
    std::shared_ptr<FixtureBackend> backend, const QProcessEnvironment& environment)
{
    // Only the exact value "down" brings the gateway down; an unset variable or any other value
    // leaves it up.
    return std::make_shared<FixtureGateway>(
        std::move(backend), environment.value(downVariable) == QStringLiteral("down"), QStringLiteral("Done."));
}

FixtureGateway::State FixtureGateway::state() const
{
    std::scoped_lock lock(m_mutex);
    // The copy is taken while the lock is held, so the caller never sees a half-changed state.
    return m_state;
}

} // namespace HalcyraKit
