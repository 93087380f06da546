#include "ProtoTimestamp.h"
#include "Worker.h"

#include "skerrow/v1/event.pb.h"

// The worker's side of the privacy outbox: the current identity goes in, and every pending
// identity update goes out, one Track request without events each, before any batch.

namespace SkerrowKit {

ClientEnvelope Worker::currentEnvelope(const std::optional<SkerrowAccount>& account) const
{
    ClientEnvelope envelope;
    envelope.platform = thisPlatform;
    envelope.appVersion = m_configuration.appVersion;
    envelope.build = m_configuration.build;
    envelope.installID = m_installID.value_or(QString());
    envelope.sessionID = m_sessions.current.id;
    envelope.device = m_device;
    if (account) {
        envelope.userID = account->id;
        envelope.testAccount = account->isTest;
    }
    envelope.identifiers = m_identifiers;
    return envelope;
}

void Worker::persistIdentity()
{
    if (!m_installID)
        return;
    // A remembered account was read from disk, not reported by the account service in this
    // process: it does not speak for who uses the installation now.
    skerrow::v1::Client client = currentEnvelope(identifiedAccount()).proto(m_clock->now());
    const CollectionPolicy policy = m_front->withValues([](const FrontState::Values& values) { return values.policy; });
    *client.mutable_identifiers()->mutable_consent() = policy.proto();
    m_privacyOutbox.store(client);
}

bool Worker::sendPendingIdentities()
{
    const std::vector<skerrow::v1::Client> updates = m_privacyOutbox.pending();
    for (skerrow::v1::Client update : updates) {
        const auto [policy, consent] = m_front->withValues([](const FrontState::Values& values) {
            return std::pair { values.policy, values.consent };
        });
        const std::optional<SkerrowAccount> identified = identifiedAccount();
        const std::string identifiedID = identified ? identified->id.toStdString() : std::string();
        // Marketing identifiers go out only while the policy and consent allow them and the
        // update still belongs to the account in use; otherwise the service learns only the
        // revision and that advertising is off.
        if (!policy.permitsAdvertising() || !consent || update.user_id() != identifiedID) {
            const std::int64_t revision = update.identifiers().revision();
            skerrow::v1::Consent reduced = policy.proto();
            reduced.set_ad_user_data(false);
            reduced.set_ad_personalization(false);
            update.clear_identifiers();
            update.mutable_identifiers()->set_revision(revision);
            *update.mutable_identifiers()->mutable_consent() = reduced;
        }
        skerrow::v1::Consent& sent = *update.mutable_identifiers()->mutable_consent();
        if (sent.ad_personalization())
            sent.set_ad_personalization(policy.permitsPersonalization());
        *update.mutable_sent_at() = makeTimestamp(m_clock->now());

        skerrow::v1::TrackRequest request;
        *request.mutable_client() = update;
        const TransportResult<skerrow::v1::TrackResponse> result = m_transport->track(request).result();
        const QString install = QString::fromStdString(update.install_id());
        const auto* failure = std::get_if<TransportFailure>(&result);
        if (!failure) {
            if (sent.ad_user_data())
                m_privacyOutbox.state.granted.insert(install);
            else
                m_privacyOutbox.state.granted.erase(install);
            m_privacyOutbox.retire(update);
            continue;
        }
        if (failure->isRetryable()) {
            backOff(std::get<TransportFailure::Retryable>(failure->value()).after);
            scheduleTimer();
            return false;
        }
        const bool consentOn = m_front->withValues([](const FrontState::Values& values) { return values.consent; });
        const bool revokesGrant = m_privacyOutbox.state.granted.contains(install) && !sent.ad_user_data();
        if (consentOn && !revokesGrant) {
            m_privacyOutbox.retire(update);
            record(QStringLiteral("app.telemetry_dropped"),
                { { QStringLiteral("count"), std::int64_t(1) },
                    { QStringLiteral("reason"), QStringLiteral("identity_rejected") } },
                QString(), m_clock->now());
            continue;
        }
        // A revocation is never given up, and nothing is while consent is off; but a refusal is
        // no reason to ask again at once. Without a retry time every event recorded meanwhile
        // would re-arm the tick for a moment already past and send the update again at once,
        // for as long as the service refuses it: it waits out the back-off like a retryable
        // failure instead.
        backOff(std::nullopt);
        scheduleTimer();
        return false;
    }
    return true;
}

} // namespace SkerrowKit
