/*
 * Builds the ingest messages that carry a feedback report, from plain values and without shared
 * state. `recent` turns stored breadcrumbs into ages relative to now, `withheld` strips a submit
 * request down to what may go without the user's identifiers, and `start` wraps a submit request
 * into the message that opens an upload pass; each works on its own copy and leaves its input
 * untouched.
 */
#include "FeedbackRequest.h"

#include "ProtoTimestamp.h"

namespace SkerrowKit::FeedbackRequest {

namespace {

// 30 × 24 × 60 × 60 × 1000 = 2,592,000,000 ms, more than a 32-bit int holds; the `ull` makes the
// whole product 64-bit.
constexpr std::uint64_t breadcrumbMaxAgeMs = 30ull * 24 * 60 * 60 * 1000;

} // namespace

std::vector<skerrow::v1::Breadcrumb> recent(const std::vector<Breadcrumb>& breadcrumbs, std::uint64_t nowMs)
{
    std::vector<skerrow::v1::Breadcrumb> result;
    for (const Breadcrumb& breadcrumb : breadcrumbs) {
        // Both times are unsigned: the age is only taken when it cannot wrap round.
        const std::uint64_t age = breadcrumb.wallMs > nowMs ? 0 : nowMs - breadcrumb.wallMs;
        // Exactly 30 days old is kept. With nowMs 3,000,000,000 and wallMs 400,000,000 the age is
        // 2,600,000,000, above the limit, so that breadcrumb is skipped.
        if (age > breadcrumbMaxAgeMs)
            continue;
        skerrow::v1::Breadcrumb& message = result.emplace_back();
        // The cast cannot overflow: by here the age is at most breadcrumbMaxAgeMs.
        message.set_ms_before(std::int64_t(age));
        message.set_name(breadcrumb.name.toStdString());
        message.set_screen(breadcrumb.screen.toStdString());
    }
    return result;
}

skerrow::v1::SubmitFeedbackRequest withheld(const skerrow::v1::SubmitFeedbackRequest& request)
{
    skerrow::v1::SubmitFeedbackRequest copy = request;
    skerrow::v1::Client* client = copy.mutable_client();
    client->clear_install_id();
    client->clear_session_id();
    client->clear_user_id();
    client->clear_test_account();
    client->clear_identity_update();
    client->clear_identifiers();
    skerrow::v1::Feedback* feedback = copy.mutable_feedback();
    feedback->clear_breadcrumbs();
    feedback->set_diagnostics(skerrow::v1::FEEDBACK_DIAGNOSTICS_WITHHELD);
    return copy;
}

skerrow::v1::StartFeedbackRequest start(const skerrow::v1::SubmitFeedbackRequest& request, const QDateTime& at)
{
    // `mutable_client()` creates the client even when the request has none, so `sent_at` is always
    // set.
    skerrow::v1::StartFeedbackRequest result;
    *result.mutable_client() = request.client();
    *result.mutable_client()->mutable_sent_at() = makeTimestamp(at);
    // Without this check, `mutable_feedback()` would mark an empty feedback as present.
    if (request.has_feedback())
        *result.mutable_feedback() = request.feedback();
    return result;
}

} // namespace SkerrowKit::FeedbackRequest
