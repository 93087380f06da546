#pragma once

#include "HalcyraLockSlot.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace HalcyraKit {

// Who holds the session lock: a random identifier, new for every attempt, and the lock's clock
// at that attempt. Other apps of the maker read the same object from the slot:
// {"id": "<upper-case hyphenated UUID>", "since": <seconds since 2001-01-01 UTC>}.
struct HalcyraLockHolder {
    QUuid id;
    QDateTime since;

    bool operator==(const HalcyraLockHolder&) const = default;

    // The compact JSON form. Throws Platform::EncodingError for a date that has no number.
    QByteArray encoded() const;
    // Nothing for bytes that are not such an object.
    static std::optional<HalcyraLockHolder> decode(const QByteArray& bytes);
};

// What one acquisition got: the exact bytes it wrote into the slot, or none when it went ahead
// without the lock (giving such a lease back does nothing). Use it at most once.
struct HalcyraSessionLease {
    std::optional<QByteArray> holder;

    bool operator==(const HalcyraSessionLease&) const = default;
};

// The lock that keeps the maker's apps from changing the shared session at the same moment. It
// is advisory and best effort: a holder older (or, after a clock change, newer) than 5 seconds
// is pushed out, and an acquisition that cannot get the lock within 15 seconds, or cannot write
// it at all, goes ahead without it and says so in the log "com.vexlo.halcyra.session". It is
// not re-entrant. Exclusion holds only for work that ends within 5 seconds of taking the lock.
class HalcyraSessionLock {
public:
    using Clock = std::function<QDateTime()>;
    // Waits between attempts, on the thread the acquisition runs on.
    using Pause = std::function<void()>;

    explicit HalcyraSessionLock(
        std::shared_ptr<HalcyraLockSlot> slot, Clock now = currentDate, Pause pause = pauseBriefly);

    // Takes the lock on a worker thread of the lock's own and delivers the lease to whoever
    // awaits the future; it never fails. The keychain calls block only that worker.
    QFuture<HalcyraSessionLease> acquire() const;
    // The same acquisition, run on the calling thread: each attempt writes a new holder; a free
    // slot gives a lease on it; a holder that does not decode, or whose time is more than 5
    // seconds from now either way, is removed and the next attempt follows at once; any other
    // holder (or one that cannot be read) means a pause and another attempt until 15 seconds
    // after the start. A removal that leaves the same holder in place counts as held, so a
    // holder that cannot be removed ends in the wait and the deadline rather than in a spin.
    HalcyraSessionLease acquireNow() const;
    // Gives the lease back to `slot`: removes its holder, and only that holder.
    static void release(HalcyraLockSlot& slot, const HalcyraSessionLease& lease);

    static QDateTime currentDate() { return QDateTime::currentDateTimeUtc(); }
    // Sleeps 10 milliseconds.
    static void pauseBriefly();

private:
    std::shared_ptr<HalcyraLockSlot> m_slot;
    Clock m_now;
    Pause m_pause;
};

} // namespace HalcyraKit
