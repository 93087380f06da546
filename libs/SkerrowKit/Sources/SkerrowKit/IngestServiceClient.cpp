/*
 * Forwards each of the five calls to the shared Connect client's unary call, typed with the
 * matching response and sent to the path "/skerrow.v1.IngestService/" followed by the method name.
 * Requests and headers pass through untouched, and nothing is kept between calls.
 */
#include "IngestServiceClient.h"

namespace SkerrowKit {

namespace v1 = skerrow::v1;

// Shared ownership keeps the Connect client alive for as long as this client holds it.
Skerrow_V1_IngestServiceClient::Skerrow_V1_IngestServiceClient(std::shared_ptr<const ConnectClient> client)
    : m_client(std::move(client))
{
}

ConnectResponse<v1::TrackResponse> Skerrow_V1_IngestServiceClient::track(
    const v1::TrackRequest& request, const HeaderMap& headers) const
{
    // The path joins the full service name with the method name, the form that Connect routing
    // expects.
    return m_client->unary<v1::TrackResponse>(QStringLiteral("/skerrow.v1.IngestService/Track"), request, headers);
}

ConnectResponse<v1::ReportCrashResponse> Skerrow_V1_IngestServiceClient::reportCrash(
    const v1::ReportCrashRequest& request, const HeaderMap& headers) const
{
    return m_client->unary<v1::ReportCrashResponse>(
        QStringLiteral("/skerrow.v1.IngestService/ReportCrash"), request, headers);
}

ConnectResponse<v1::GetConfigResponse> Skerrow_V1_IngestServiceClient::getConfig(
    const v1::GetConfigRequest& request, const HeaderMap& headers) const
{
    return m_client->unary<v1::GetConfigResponse>(
        QStringLiteral("/skerrow.v1.IngestService/GetConfig"), request, headers);
}

ConnectResponse<v1::StartFeedbackResponse> Skerrow_V1_IngestServiceClient::startFeedback(
    const v1::StartFeedbackRequest& request, const HeaderMap& headers) const
{
    return m_client->unary<v1::StartFeedbackResponse>(
        QStringLiteral("/skerrow.v1.IngestService/StartFeedback"), request, headers);
}

ConnectResponse<v1::SubmitFeedbackResponse> Skerrow_V1_IngestServiceClient::submitFeedback(
    const v1::SubmitFeedbackRequest& request, const HeaderMap& headers) const
{
    return m_client->unary<v1::SubmitFeedbackResponse>(
        QStringLiteral("/skerrow.v1.IngestService/SubmitFeedback"), request, headers);
}

} // namespace SkerrowKit
