// The pure builders of feedback requests: recent breadcrumbs, the withheld form and the start
// request.
#include "FeedbackRequest.h"
#include "IngestMessages.h"

#include <gtest/gtest.h>

using namespace SkerrowKit;
namespace v1 = skerrow::v1;

namespace {

v1::SubmitFeedbackRequest sharedRequest()
{
    v1::SubmitFeedbackRequest request;
    v1::Client* client = request.mutable_client();
    client->set_platform(v1::PLATFORM_LINUX);
    client->set_app_version("2.4");
    client->set_build("311");
    client->set_install_id("0b7e8a52-61c3-4d6f-9a0e-5b2f8c1d3e4f");
    client->set_session_id("0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b");
    client->set_user_id("acct-1");
    client->set_test_account(true);
    client->set_identity_update(true);
    client->mutable_device()->set_model("x86_64");
    *client->mutable_sent_at() = makeTimestamp(1'700'000'000.0);
    client->mutable_identifiers()->mutable_utm()->set_source("newsletter");
    v1::Feedback* feedback = request.mutable_feedback();
    feedback->set_event_id("0190a1b2-c3d4-7e5f-8a6b-000000000001");
    feedback->set_source(v1::FEEDBACK_SOURCE_MENU);
    feedback->set_message("The export button does nothing");
    feedback->set_screen("editor");
    v1::Breadcrumb* breadcrumb = feedback->add_breadcrumbs();
    breadcrumb->set_ms_before(5);
    breadcrumb->set_name("app.foreground");
    v1::FeedbackAttachment* attachment = feedback->add_attachments();
    attachment->set_name("image");
    attachment->set_content_type("image/png");
    attachment->set_size(300);
    attachment->set_crc32c(0xE3069283u);
    feedback->set_diagnostics(v1::FEEDBACK_DIAGNOSTICS_SHARED);
    return request;
}

} // namespace

TEST(FeedbackRequest, RecentKeepsThirtyDaysAndClampsTheFuture)
{
    const std::vector<Breadcrumb> breadcrumbs {
        { 7'408'000'000, "exactly 30 days", "library" },
        { 7'407'999'999, "one ms older", "library" },
        { 10'000'000'500, "from the future", "editor" },
        { 10'000'000'000, "now", "" },
        { 0, "1970", "" },
    };
    const std::vector<v1::Breadcrumb> recent = FeedbackRequest::recent(breadcrumbs, 10'000'000'000);
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent[0].name(), "exactly 30 days");
    EXPECT_EQ(recent[0].ms_before(), 2'592'000'000);
    EXPECT_EQ(recent[0].screen(), "library");
    EXPECT_EQ(recent[1].name(), "from the future");
    EXPECT_EQ(recent[1].ms_before(), 0);
    EXPECT_EQ(recent[2].name(), "now");
    EXPECT_EQ(recent[2].ms_before(), 0);
    // A clock still near 1970 must not wrap the age round.
    EXPECT_EQ(FeedbackRequest::recent({ { 2'000, "later", "" } }, 1'000).size(), 1u);
}

TEST(FeedbackRequest, WithheldDropsEveryIdentifierOnce)
{
    const v1::SubmitFeedbackRequest request = sharedRequest();
    const v1::SubmitFeedbackRequest withheld = FeedbackRequest::withheld(request);

    v1::SubmitFeedbackRequest expected = request;
    v1::Client* client = expected.mutable_client();
    client->set_install_id("");
    client->set_session_id("");
    client->set_user_id("");
    client->set_test_account(false);
    client->set_identity_update(false);
    client->clear_identifiers();
    expected.mutable_feedback()->clear_breadcrumbs();
    expected.mutable_feedback()->set_diagnostics(v1::FEEDBACK_DIAGNOSTICS_WITHHELD);
    EXPECT_EQ(withheld, expected);
    EXPECT_FALSE(withheld.client().has_identifiers());
    EXPECT_EQ(FeedbackRequest::withheld(withheld), withheld);

    // Without a report there is still a withheld one.
    v1::SubmitFeedbackRequest bare;
    bare.mutable_client()->set_install_id("x");
    const v1::SubmitFeedbackRequest bareWithheld = FeedbackRequest::withheld(bare);
    EXPECT_TRUE(bareWithheld.has_feedback());
    EXPECT_EQ(bareWithheld.feedback().diagnostics(), v1::FEEDBACK_DIAGNOSTICS_WITHHELD);
    EXPECT_EQ(bareWithheld.client().install_id(), "");
}

TEST(FeedbackRequest, StartStampsTheClientAndKeepsTheReport)
{
    const v1::SubmitFeedbackRequest request = sharedRequest();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'123'456, Qt::UTC);
    const v1::StartFeedbackRequest start = FeedbackRequest::start(request, at);
    EXPECT_EQ(start.client().sent_at().seconds(), 1'700'000'123);
    EXPECT_EQ(start.client().sent_at().nanos(), 456'000'000);
    v1::Client client = start.client();
    *client.mutable_sent_at() = request.client().sent_at();
    EXPECT_EQ(client, request.client());
    EXPECT_EQ(start.feedback(), request.feedback());
}
