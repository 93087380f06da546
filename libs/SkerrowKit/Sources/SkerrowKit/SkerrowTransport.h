#pragma once

#include "TransportFailure.h"

#include "skerrow/v1/config.pb.h"
#include "skerrow/v1/crash.pb.h"
#include "skerrow/v1/event.pb.h"
#include "skerrow/v1/feedback.pb.h"

#include <QFuture>

#include <variant>

namespace SkerrowKit {

// Either the response of a call or how it failed.
template <typename Response> using TransportResult = std::variant<Response, TransportFailure>;

// The one way the diagnostics service reaches the ingest service. Each operation starts its
// call and returns at once; the future ends in a response or a classified failure and never
// holds an exception. Operations may run at the same time from different threads, and none
// of them retries on its own: retrying is the caller's decision.
class SkerrowTransport {
public:
    virtual ~SkerrowTransport() = default;

    virtual QFuture<TransportResult<skerrow::v1::TrackResponse>> track(const skerrow::v1::TrackRequest& request) = 0;
    virtual QFuture<TransportResult<skerrow::v1::ReportCrashResponse>> reportCrash(
        const skerrow::v1::ReportCrashRequest& request)
        = 0;
    virtual QFuture<TransportResult<skerrow::v1::GetConfigResponse>> getConfig(
        const skerrow::v1::GetConfigRequest& request)
        = 0;
    virtual QFuture<TransportResult<skerrow::v1::StartFeedbackResponse>> startFeedback(
        const skerrow::v1::StartFeedbackRequest& request)
        = 0;
    virtual QFuture<TransportResult<skerrow::v1::SubmitFeedbackResponse>> submitFeedback(
        const skerrow::v1::SubmitFeedbackRequest& request)
        = 0;
};

} // namespace SkerrowKit
