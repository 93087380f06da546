#pragma once

#include "ActivityRing.h"

#include "skerrow/v1/crash.pb.h"
#include "skerrow/v1/feedback.pb.h"

#include <QDateTime>

#include <cstdint>
#include <vector>

namespace SkerrowKit {
// Declared with the front state, which decides it (FrontState.h).
struct FeedbackDiagnostics;
} // namespace SkerrowKit

// Pure builders of the ingest requests that carry a feedback report.
namespace SkerrowKit::FeedbackRequest {

// How much of the user's diagnostics a report carries.
using Diagnostics = FeedbackDiagnostics;

// The last 30 days of `breadcrumbs` as seen at `nowMs` (wall-clock milliseconds since 1970), in
// their order: each one carries how long before now it happened. A breadcrumb stamped later
// than now (the clock was set back) is kept as having happened just now.
std::vector<skerrow::v1::Breadcrumb> recent(const std::vector<Breadcrumb>& breadcrumbs, std::uint64_t nowMs);

// The request with every identifier of the user taken out: no installation, session or user
// identifier, no marketing identifiers, no breadcrumbs, diagnostics marked withheld. The
// device, versions, note and attachments stay. Applying it twice changes nothing more.
skerrow::v1::SubmitFeedbackRequest withheld(const skerrow::v1::SubmitFeedbackRequest& request);

// The request that opens an upload pass: the report as submitted, its client stamped as sent
// at `at`.
skerrow::v1::StartFeedbackRequest start(const skerrow::v1::SubmitFeedbackRequest& request, const QDateTime& at);

} // namespace SkerrowKit::FeedbackRequest
