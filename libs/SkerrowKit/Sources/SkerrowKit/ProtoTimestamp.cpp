#include "ProtoTimestamp.h"

#include <cmath>
#include <cstdint>

namespace SkerrowKit {

google::protobuf::Timestamp makeTimestamp(double secondsSince1970)
{
    // Splitting off the whole seconds first keeps the fraction exact; multiplying the whole
    // value by 1e9 would lose nanoseconds for present-day times.
    const double whole = std::trunc(secondsSince1970);
    auto seconds = std::int64_t(whole);
    auto nanos = std::int64_t(std::round((secondsSince1970 - whole) * 1e9));
    if (nanos < 0) {
        seconds -= 1;
        nanos += 1'000'000'000;
    }
    if (nanos >= 1'000'000'000) {
        seconds += 1;
        nanos -= 1'000'000'000;
    }
    google::protobuf::Timestamp timestamp;
    timestamp.set_seconds(seconds);
    timestamp.set_nanos(std::int32_t(nanos));
    return timestamp;
}

google::protobuf::Timestamp makeTimestamp(const QDateTime& date)
{
    google::protobuf::Timestamp timestamp;
    if (!date.isValid())
        return timestamp;
    const qint64 ms = date.toMSecsSinceEpoch();
    qint64 seconds = ms / 1000;
    qint64 milli = ms % 1000;
    if (milli < 0) {
        seconds -= 1;
        milli += 1000;
    }
    timestamp.set_seconds(seconds);
    timestamp.set_nanos(std::int32_t(milli * 1'000'000));
    return timestamp;
}

} // namespace SkerrowKit
