/*
 * Turns a named event into a serialized protobuf event and writes it to the session journal. The
 * event first has to pass the consent gate, name validation against the configured list narrowed
 * by the remote list, and a per-session sampling decision made by hashing the session id. Crash
 * reports take a shorter path through journal, with no sampling. Every write is bracketed by cap
 * enforcement, and records the caps drop come back through record as app.telemetry_dropped events,
 * with m_reportingDrops stopping that loop after one level.
 */
#include "EventNameRules.h"
#include "ProtoTimestamp.h"
#include "UUIDv7.h"
#include "Worker.h"

#include "skerrow/v1/event.pb.h"

#include <cmath>

namespace SkerrowKit {

namespace {

// FNV-1a 64-bit hash parameters; buckets fixes the sampling resolution at one ten-thousandth of
// the rate.
constexpr std::uint64_t fnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t fnvPrime = 0x100000001b3ULL;
constexpr std::uint64_t buckets = 10'000;
// The bucket an empty session id stands in.
constexpr std::uint64_t emptyIDBucket = 6037;

// Each variant alternative goes to its matching oneof setter; any alternative not listed by name
// falls to the last branch and is sent as bytes.
void setValue(skerrow::v1::Attribute& attribute, const AttributeValue& value)
{
    std::visit(
        [&](const auto& payload) {
            using V = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<V, QString>)
                attribute.set_string_value(payload.toStdString());
            else if constexpr (std::is_same_v<V, std::int64_t>)
                attribute.set_int_value(payload);
            else if constexpr (std::is_same_v<V, double>)
                attribute.set_double_value(payload);
            else if constexpr (std::is_same_v<V, bool>)
                attribute.set_bool_value(payload);
            else
                attribute.set_bytes_value(payload.toStdString());
        },
        value.value);
}

} // namespace

// FNV-1a over the UTF-8 bytes, reduced modulo 10 000, so the same session id always gets the same
// bucket, on every launch.
std::uint64_t Worker::samplingBucket(const QString& sessionID)
{
    if (sessionID.isEmpty())
        return emptyIDBucket;
    std::uint64_t hash = fnvOffsetBasis;
    for (const char byte : sessionID.toUtf8()) {
        // The cast keeps bytes above 0x7F from being sign-extended where char is signed.
        hash ^= std::uint8_t(byte);
        hash *= fnvPrime;
    }
    return hash % buckets;
}

// A NaN rate counts as full sampling. With rate 0.25, a session is in when its bucket is below
// 2500; an empty id (bucket 6037) is in only for rates above 0.6037.
bool Worker::sampled(const QString& sessionID, double rate)
{
    if (std::isnan(rate) || rate >= 1)
        return true;
    if (rate <= 0)
        return false;
    // The comparison is strict, so with rate 0.25 bucket 2500 is out (2500 > 2500 is false).
    return rate * double(buckets) > double(samplingBucket(sessionID));
}

void Worker::record(const QString& name, const Attributes& attributes, const QString& screen, const QDateTime& at)
{
    // A stopped worker records nothing, but journal below does not check m_stopped.
    if (!consentGateHolds() || !m_queue || m_stopped)
        return;
    // The remote list can narrow the configured names, never widen them.
    QSet<QString> allowed = m_configuration.allowedEventNames;
    if (!m_config.allowedEventNames.isEmpty()) {
        const QSet<QString> remote(m_config.allowedEventNames.begin(), m_config.allowedEventNames.end());
        allowed.intersect(remote);
    }
    // A true result from validate rejects the event before it leaves any trace: no breadcrumb and
    // no sequence number.
    if (EventNameRules::validate(name, attributes, allowed))
        return;
    // The breadcrumb and the sequence number come before the sampling check, so sampled-out events
    // still show in breadcrumbs and keep the numbering dense.
    m_front->breadcrumb(name);
    const std::int64_t sequence = m_sessions.current.recordEvent();
    // A sampled-out session still counts its events, so its end reports them all.
    if (!m_sampledIn)
        return;

    skerrow::v1::Event event;
    // The event id is a UUIDv7 built from the event's own time `at`, not the clock's current time.
    event.set_event_id(UUIDv7Kit::UUIDv7::text(UUIDv7Kit::UUIDv7::make(at)).toStdString());
    *event.mutable_time() = makeTimestamp(at);
    event.set_sequence(sequence);
    event.set_name(name.toStdString());
    event.set_screen(screen.toStdString());
    // Only a name with an allowedProperties entry carries attributes, and only the keys listed for
    // it; any other name is sent with no attributes at all.
    const auto listed = m_configuration.allowedProperties.find(name);
    if (listed != m_configuration.allowedProperties.end()) {
        Attributes kept;
        for (const auto& [key, value] : attributes)
            if (listed->second.contains(key))
                kept.emplace(key, value);
        // The map iterates in key order, which for valid keys is byte order.
        for (const auto& [key, value] : EventNameRules::sanitize(std::move(kept))) {
            skerrow::v1::Attribute* attribute = event.add_attributes();
            attribute->set_key(key.toStdString());
            setValue(*attribute, value);
        }
    }
    std::string payload;
    // If serialization fails, the event is dropped silently, though its sequence number was
    // already used.
    if (!event.SerializeToString(&payload))
        return;

    // Caps run before the write to make room, and again after it to cover the bytes just appended.
    enforceCaps();
    if (!m_queue)
        return;
    // If the write fails, the event is lost and neither the batcher nor the timer hears of it.
    try {
        m_queue->write(EventQueue::RecordKind::event, payload, false);
    } catch (const std::exception&) {
        return;
    }
    enforceCaps();
    // The batcher learns the event time before the timer is re-armed, so the next tick can take
    // the new event into account.
    m_batcher.recorded(at);
    scheduleTimer();
}

// Crash reports skip name validation, sampling and the batcher; only the consent gate and the caps
// apply.
void Worker::journal(const skerrow::v1::CrashReport& report)
{
    if (!consentGateHolds() || !m_queue)
        return;
    std::string payload;
    if (!report.SerializeToString(&payload))
        return;
    m_front->breadcrumb(QStringLiteral("crash.report"));
    enforceCaps();
    if (!m_queue)
        return;
    try {
        m_queue->write(EventQueue::RecordKind::report, payload, true);
    } catch (const std::exception&) {
        // The report is lost; the caps still run.
    }
    enforceCaps();
}

void Worker::enforceCaps()
{
    if (!m_queue)
        return;
    // The caps always run; only the reporting of what they removed is suppressed while a report is
    // in progress.
    const std::vector<EventQueue::Drop> drops = m_queue->enforceCaps(m_clock->now());
    // A drop report's own appends run the caps again; what they remove is not reported, or
    // reporting would never end.
    if (m_reportingDrops)
        return;
    m_reportingDrops = true;
    reportDrops(drops);
    m_reportingDrops = false;
}

void Worker::reportDrops(const std::vector<EventQueue::Drop>& drops)
{
    for (const EventQueue::Drop& drop : drops) {
        // The counts are summed in 64 bits. A drop that removed nothing produces no event.
        const std::int64_t count = std::int64_t(drop.events) + std::int64_t(drop.reports);
        if (count <= 0)
            continue;
        // Each drop becomes its own event and passes the same gates as any other, so it can be
        // refused or sampled out.
        record(QStringLiteral("app.telemetry_dropped"),
            { { QStringLiteral("count"), count }, { QStringLiteral("reason"), drop.reason } }, QString(),
            m_clock->now());
    }
}

} // namespace SkerrowKit
