#pragma once

#include "ConnectClient.h"

#include "skerrow/v1/config.pb.h"
#include "skerrow/v1/crash.pb.h"
#include "skerrow/v1/event.pb.h"
#include "skerrow/v1/feedback.pb.h"

#include <memory>

namespace SkerrowKit {

// The five unary calls of skerrow.v1.IngestService. Each call blocks its thread until the
// response or the error is in, never throws, and passes the header map on unchanged.
class Skerrow_V1_IngestServiceClientInterface {
public:
    virtual ~Skerrow_V1_IngestServiceClientInterface() = default;

    virtual ConnectResponse<skerrow::v1::TrackResponse> track(
        const skerrow::v1::TrackRequest& request, const HeaderMap& headers) const = 0;
    virtual ConnectResponse<skerrow::v1::ReportCrashResponse> reportCrash(
        const skerrow::v1::ReportCrashRequest& request, const HeaderMap& headers) const = 0;
    virtual ConnectResponse<skerrow::v1::GetConfigResponse> getConfig(
        const skerrow::v1::GetConfigRequest& request, const HeaderMap& headers) const = 0;
    virtual ConnectResponse<skerrow::v1::StartFeedbackResponse> startFeedback(
        const skerrow::v1::StartFeedbackRequest& request, const HeaderMap& headers) const = 0;
    virtual ConnectResponse<skerrow::v1::SubmitFeedbackResponse> submitFeedback(
        const skerrow::v1::SubmitFeedbackRequest& request, const HeaderMap& headers) const = 0;
};

// The client over one Connect client, which holds the base URL, timeout and guard; it keeps
// nothing else and forwards each call with its method's path.
class Skerrow_V1_IngestServiceClient final : public Skerrow_V1_IngestServiceClientInterface {
public:
    explicit Skerrow_V1_IngestServiceClient(std::shared_ptr<const ConnectClient> client);

    const ConnectClient& connectClient() const { return *m_client; }

    ConnectResponse<skerrow::v1::TrackResponse> track(
        const skerrow::v1::TrackRequest& request, const HeaderMap& headers) const override;
    ConnectResponse<skerrow::v1::ReportCrashResponse> reportCrash(
        const skerrow::v1::ReportCrashRequest& request, const HeaderMap& headers) const override;
    ConnectResponse<skerrow::v1::GetConfigResponse> getConfig(
        const skerrow::v1::GetConfigRequest& request, const HeaderMap& headers) const override;
    ConnectResponse<skerrow::v1::StartFeedbackResponse> startFeedback(
        const skerrow::v1::StartFeedbackRequest& request, const HeaderMap& headers) const override;
    ConnectResponse<skerrow::v1::SubmitFeedbackResponse> submitFeedback(
        const skerrow::v1::SubmitFeedbackRequest& request, const HeaderMap& headers) const override;

private:
    std::shared_ptr<const ConnectClient> m_client;
};

} // namespace SkerrowKit
