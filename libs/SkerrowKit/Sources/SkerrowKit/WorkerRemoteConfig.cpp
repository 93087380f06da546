#include "Worker.h"

#include "skerrow/v1/config.pb.h"

// The remote configuration in use: fetched again once its time to live has passed, mirrored
// into the front state and the cache, and its kill switch applied.

namespace SkerrowKit {

void Worker::refreshConfigIfNeeded()
{
    if (!consentGateHolds() || !m_installID || m_configRefreshInFlight)
        return;
    const QDateTime now = m_clock->now();
    // A fetch time in the future counts as fresh.
    if (m_config.fetchedAt && double(m_config.fetchedAt->msecsTo(now)) / 1000.0 < double(m_config.ttlSeconds))
        return;
    m_configRefreshInFlight = true;

    skerrow::v1::GetConfigRequest request;
    *request.mutable_client() = currentEnvelope(m_account.payload).proto(m_clock->now());
    const TransportResult<skerrow::v1::GetConfigResponse> result = m_transport->getConfig(request).result();
    // Failures of any kind keep the configuration in use until the next occasion; fetches have
    // no back-off of their own.
    const auto* answer = std::get_if<skerrow::v1::GetConfigResponse>(&result);
    if (!answer || !consentGateHolds()) {
        m_configRefreshInFlight = false;
        return;
    }
    const RemoteConfig config(*answer, m_clock->now());
    m_config = config;
    m_configCache.save(config);
    m_front->withValues([&](FrontState::Values& values) { values.config = config; });
    if (config.killSwitchApplies(m_configuration.appVersion))
        applyKillSwitch();
    m_configRefreshInFlight = false;
}

void Worker::applyKillSwitch()
{
    EventQueue::Counts pending;
    if (m_queue) {
        pending = m_queue->pendingCounts();
        m_queue->clearAll();
    }
    m_queue.reset();
    m_front->withValues([&](FrontState::Values& values) {
        values.disabled = true;
        values.droppedByKillSwitch = std::int64_t(pending.events) + std::int64_t(pending.reports);
    });
}

} // namespace SkerrowKit
