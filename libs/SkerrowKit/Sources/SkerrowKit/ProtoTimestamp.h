#pragma once

#include <QDateTime>

#include <google/protobuf/timestamp.pb.h>

namespace SkerrowKit {

// A point in time as a protocol timestamp: whole seconds since 1970-01-01T00:00:00Z and
// nanoseconds 0 to 999,999,999 (negative times count the nanoseconds forward from the earlier
// whole second). The sub-second part is rounded to the nearest nanosecond, halves away from
// zero, so a time and its mirror image before 1970 round symmetrically.
google::protobuf::Timestamp makeTimestamp(double secondsSince1970);

// Dates carry milliseconds, which need no rounding. An invalid date gives the epoch.
google::protobuf::Timestamp makeTimestamp(const QDateTime& date);

} // namespace SkerrowKit
