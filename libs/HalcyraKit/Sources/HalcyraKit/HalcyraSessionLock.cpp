/*
 * Encodes lock holders as JSON and runs the acquisition loop. The loop writes a fresh holder into
 * the slot, pushes out holders that are stale or do not decode, waits and retries, and gives up at
 * the deadline. acquire runs that loop on a dedicated queue, and release removes only the lease's
 * own bytes.
 */
#include "HalcyraSessionLock.h"

#include "HalcyraDecoder.h"
#include "HalcyraInternals.h"
#include "JsonCoding.h"
#include "SerialQueue.h"
#include "UnifiedLog.h"
#include "UuidText.h"

#include <QThread>

#include <cmath>

namespace HalcyraKit {

namespace {

// Compared as an absolute difference, so a holder 6 seconds in the future counts as stale too.
constexpr double staleAfterSeconds = 5;
// Measured from the first clock reading in acquireNow, not from each attempt.
constexpr double deadlineSeconds = 15;

// Waiters sit here for up to 15 seconds; a pool of their own keeps them from starving the
// application's shared one. Several stores' waiters may wait side by side.
Platform::SerialQueue& lockQueue()
{
    static Platform::SerialQueue queue(
        QStringLiteral("com.vexlo.halcyra.session-lock"), 4, Platform::SerialQueue::Finish::withApplication);
    return queue;
}

HalcyraSessionLease goAheadWithoutLock()
{
    qCCritical(HalcyraInternals::sessionLog(), "The session lock stayed held; going ahead without it");
    // An empty lease, so that release later removes nothing.
    return {};
}

} // namespace

QByteArray HalcyraLockHolder::encoded() const
{
    const nlohmann::json json = { { "id", Platform::uuidText(id) },
        { "since", Platform::encodeDouble(Platform::referenceSeconds(since), "since") } };
    return QByteArray::fromStdString(json.dump());
}

std::optional<HalcyraLockHolder> HalcyraLockHolder::decode(const QByteArray& bytes)
{
    try {
        // A missing key, a wrong type or a malformed value throws and ends in the catch below.
        const auto json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
        HalcyraLockHolder holder;
        holder.id = decodeHyphenatedUuid(Platform::requireKey(json, "id"), "id");
        holder.since = Platform::decodeDate(Platform::requireKey(json, "since"), "since");
        return holder;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

HalcyraSessionLock::HalcyraSessionLock(std::shared_ptr<HalcyraLockSlot> slot, Clock now, Pause pause)
    : m_slot(std::move(slot))
    , m_now(std::move(now))
    , m_pause(std::move(pause))
{
}

QFuture<HalcyraSessionLease> HalcyraSessionLock::acquire() const
{
    // The lambda captures a copy of the lock, so the job shares the slot through the shared_ptr
    // and does not need this object to stay alive.
    return lockQueue().run([lock = *this] { return lock.acquireNow(); });
}

HalcyraSessionLease HalcyraSessionLock::acquireNow() const
{
    const double deadline = Platform::referenceSeconds(m_now()) + deadlineSeconds;
    std::optional<QByteArray> removed;
    for (;;) {
        QByteArray bytes;
        try {
            bytes = HalcyraLockHolder { QUuid::createUuid(), m_now() }.encoded();
        } catch (const std::exception&) {
            // An encoding failure gives an unlocked lease and writes nothing to the log.
            return {};
        }
        const HalcyraLockAddition addition = m_slot->add(bytes);
        if (std::holds_alternative<HalcyraLockAdded>(addition))
            return { bytes };
        if (const auto* failed = std::get_if<HalcyraLockFailed>(&addition)) {
            qCCritical(HalcyraInternals::sessionLog(),
                "The session lock could not be written (%d); going ahead without it", int(failed->status));
            return {};
        }
        const std::optional<QByteArray>& existing = std::get<HalcyraLockHeld>(addition).holder;
        // Unreadable bytes skip the staleness test and go to the wait. So do bytes equal to the
        // ones just removed.
        if (existing && existing != removed) {
            const auto holder = HalcyraLockHolder::decode(*existing);
            const double now = Platform::referenceSeconds(m_now());
            // With now at 100 s, a since of 94 s differs by 6, which is more than 5, so the holder
            // is stale. A since of 96 s differs by 4, and the loop waits.
            if (!holder || std::fabs(now - Platform::referenceSeconds(holder->since)) > staleAfterSeconds) {
                m_slot->remove(*existing);
                removed = existing;
                // Retrying at once is the point of pushing a holder out, but not past the
                // deadline: writers that keep leaving stale holders must not hold us forever.
                if (now >= deadline)
                    return goAheadWithoutLock();
                continue;
            }
        }
        if (Platform::referenceSeconds(m_now()) >= deadline)
            return goAheadWithoutLock();
        // With the default 10 ms pause, a 15 s wait allows at most about 1500 attempts.
        m_pause();
    }
}

void HalcyraSessionLock::release(HalcyraLockSlot& slot, const HalcyraSessionLease& lease)
{
    // A lease that went ahead without the lock has no holder and is ignored.
    if (lease.holder)
        slot.remove(*lease.holder);
}

void HalcyraSessionLock::pauseBriefly()
{
    QThread::msleep(10);
}

} // namespace HalcyraKit
