#include "MessageCoding.h"
#include "ProtoTimestamp.h"
#include "Worker.h"

#include "skerrow/v1/ingest.pb.h"

#include <cmath>
#include <limits>

// Delivery of the journal: when to send, one request per batch of unsent records, and what the
// transport's answer means for the batch and for the next attempt.

namespace SkerrowKit {

namespace {

// A crash report request carries at most this many reports.
constexpr int reportsPerBatch = 10;

template <typename Response> std::optional<TransportFailure> failureOf(QFuture<TransportResult<Response>> future)
{
    const TransportResult<Response> result = future.result();
    if (const auto* failure = std::get_if<TransportFailure>(&result))
        return *failure;
    return std::nullopt;
}

// The records of a batch that decode as M, in journal order; the others are left out.
template <typename M> std::vector<M> decodedPayloads(const EventQueue::Batch& batch)
{
    std::vector<M> messages;
    messages.reserve(batch.payloads.size());
    for (const QByteArray& payload : batch.payloads) {
        M message;
        try {
            decodeMessageInto(payload, message);
        } catch (const MessageDecodingError&) {
            continue;
        }
        messages.push_back(std::move(message));
    }
    return messages;
}

EventQueue::Drop dropOf(const EventQueue::Batch& batch, int count, const char* reason)
{
    const bool events = batch.kind == EventQueue::BatchKind::events;
    return EventQueue::Drop { events ? count : 0, events ? 0 : count, QString::fromLatin1(reason) };
}

} // namespace

std::optional<SkerrowAccount> Worker::identifiedAccount() const
{
    if (m_account.source != Account::Source::identified)
        return std::nullopt;
    return m_account.payload;
}

void Worker::drain(DrainReason reason)
{
    if (m_sending || m_stopped)
        return;
    // No batch goes out while an identity update waits: a revocation must reach the service
    // before anything recorded under it.
    if (!sendPendingIdentities())
        return;
    if (!consentGateHolds() || !m_queue)
        return;
    if (reason == DrainReason::scheduled && m_retryAt && m_clock->now() < *m_retryAt) {
        scheduleTick(*m_retryAt);
        return;
    }
    enforceCaps();
    m_sending = true;
    // A background drain would ask the system for time to finish here; this platform lets a
    // backgrounded application run, so there is nothing to ask for.
    refreshConfigIfNeeded();

    if (m_continuation) {
        const std::int64_t refused = m_continuation->takeDropped();
        if (refused > 0) {
            const int events = int(std::min<std::int64_t>(refused, std::numeric_limits<int>::max()));
            reportDrops({ EventQueue::Drop { events, 0, QStringLiteral("ingress_capacity") } });
        }
    }

    while (consentGateHolds() && m_queue) {
        const int limit = m_batchLimit.value_or(std::numeric_limits<int>::max());
        const std::optional<EventQueue::Batch> batch
            = m_queue->nextBatch(std::min(limit, m_configuration.batchSize), std::min(limit, reportsPerBatch));
        if (!batch)
            break;
        const auto [failure, count] = send(*batch);
        // An answer to a request made under consent that has since been withdrawn or given
        // anew belongs to nobody: the records stay as they are.
        if (!consentGateHolds()) {
            m_sending = false;
            return;
        }
        if (!failure) {
            m_queue->retire(*batch);
            m_backoff.attempt = 0;
            m_retryAt.reset();
            continue;
        }
        if (failure->isTooLarge() && batch->payloads.size() >= 2) {
            // The same records come again one per request, so that only an oversize one is lost.
            m_batchLimit = 1;
            continue;
        }
        if (failure->isRetryable()) {
            backOff(std::get<TransportFailure::Retryable>(failure->value()).after);
        } else {
            m_queue->retire(*batch);
            if (count >= 1)
                reportDrops({ dropOf(*batch, count, failure->isTooLarge() ? "too_large" : "rejected") });
        }
        m_batcher.reset();
        scheduleTimer();
        m_sending = false;
        return;
    }

    m_batchLimit.reset();
    m_batcher.reset();
    enforceCaps();
    scheduleTimer();
    m_sending = false;
}

std::pair<std::optional<TransportFailure>, int> Worker::send(const EventQueue::Batch& batch)
{
    skerrow::v1::Client client = batch.envelope.proto(m_clock->now());
    // Events and crash reports carry only the consent signals; the marketing identifiers travel
    // in identity updates alone.
    skerrow::v1::Consent consent = client.identifiers().consent();
    client.clear_identifiers();

    const CollectionPolicy policy = m_front->withValues([](const FrontState::Values& values) { return values.policy; });
    const std::optional<SkerrowAccount> identified = identifiedAccount();
    const QString identifiedID = identified ? identified->id : QString();
    if (!policy.permitsAdvertising() || batch.envelope.userID != identifiedID) {
        consent.set_ad_user_data(false);
        consent.set_ad_personalization(false);
    }
    if (!policy.permitsPersonalization())
        consent.set_ad_personalization(false);
    *client.mutable_identifiers()->mutable_consent() = consent;

    if (batch.kind == EventQueue::BatchKind::reports) {
        skerrow::v1::ReportCrashRequest request;
        *request.mutable_client() = client;
        const auto reports = decodedPayloads<skerrow::v1::CrashReport>(batch);
        for (const skerrow::v1::CrashReport& report : reports)
            *request.add_reports() = report;
        return { failureOf(m_transport->reportCrash(request)), int(reports.size()) };
    }

    skerrow::v1::TrackRequest request;
    *request.mutable_client() = client;
    int count = 0;
    for (const skerrow::v1::Event& event : decodedPayloads<skerrow::v1::Event>(batch)) {
        // Losing a report of losses is not itself reported, or the reports would never end.
        if (event.name() != "app.telemetry_dropped")
            ++count;
        *request.add_events() = event;
    }
    return { failureOf(m_transport->track(request)), count };
}

void Worker::backOff(std::optional<std::chrono::milliseconds> pushback)
{
    m_backoff.failed();
    const double jitter = std::uniform_real_distribution<double>(0.0, 1.0)(m_jitterSource);
    const double seconds = m_backoff.delay(pushback, jitter).count();
    m_retryAt = m_clock->now().addMSecs(std::llround(seconds * 1000.0));
}

void Worker::scheduleTimer()
{
    std::optional<QDateTime> target;
    if (m_retryAt)
        target = m_retryAt;
    else if (m_batcher.pending >= m_batcher.maxEvents)
        target = m_clock->now();
    else if (m_batcher.firstPendingAt)
        target = m_batcher.firstPendingAt->addMSecs(m_batcher.interval.count());
    if (!target) {
        cancelTimer();
        return;
    }
    scheduleTick(*target);
}

void Worker::scheduleTick(const QDateTime& at)
{
    const qint64 delayMs = std::max<qint64>(m_clock->now().msecsTo(at), 0);
    m_timer.arm(std::chrono::milliseconds(delayMs), m_continuation);
    m_tickAt = at;
}

void Worker::cancelTimer()
{
    m_timer.cancel();
    m_tickAt.reset();
}

void Worker::tick()
{
    const QDateTime now = m_clock->now();
    const bool due = m_batcher.pending >= m_batcher.maxEvents
        || (m_batcher.firstPendingAt && m_batcher.firstPendingAt->msecsTo(now) >= m_batcher.interval.count());
    if (m_retryAt && now >= *m_retryAt)
        drain(DrainReason::immediate);
    else if (due)
        drain(DrainReason::scheduled);
    else
        scheduleTimer();
}

} // namespace SkerrowKit
