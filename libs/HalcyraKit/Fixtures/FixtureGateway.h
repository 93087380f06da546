#pragma once

#include "FixtureBackend.h"

#include <QProcessEnvironment>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>

namespace HalcyraKit {

// The shell of the double of the service's request gateway, made next to the fixture backend.
// Nothing sends it requests yet; it only keeps whether it is down and the reply it would give.
class FixtureGateway {
public:
    struct State {
        bool down = false;
        QString reply;
        int served = 0;
        QSet<QString> keys;
    };

    // The variable that, set to "down", makes the gateway of the fixture world unavailable.
    static const QString downVariable;

    FixtureGateway(std::shared_ptr<FixtureBackend> backend, bool down, QString reply);

    // The gateway of the fixture world: down as `environment` says, replying "Done.".
    static std::shared_ptr<FixtureGateway> forFixtureWorld(
        std::shared_ptr<FixtureBackend> backend, const QProcessEnvironment& environment);

    const std::shared_ptr<FixtureBackend>& backend() const { return m_backend; }
    State state() const;

private:
    const std::shared_ptr<FixtureBackend> m_backend;
    mutable std::mutex m_mutex;
    State m_state;
};

} // namespace HalcyraKit
