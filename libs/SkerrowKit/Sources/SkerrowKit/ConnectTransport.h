#pragma once

#include "IngestServiceClient.h"
#include "SkerrowNetworkPolicy.h"
#include "SkerrowRequestMetadata.h"
#include "SkerrowTransport.h"

#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace SkerrowKit {

// The production transport: sends the five ingest calls over the Connect protocol with the
// service's "x-skerrow-" headers, sends Track to the advertising address only when the
// request's consent allows advertising for an app-store build, strips the identifiers from
// every other call, and turns every error into a TransportFailure. A test process never
// reaches the real network: `automatic` becomes `disabled` there, and `loopbackOnly` stays on
// this machine. Calls run on the transport's own threads; destroying the transport waits for
// the calls still running.
class ConnectTransport : public SkerrowTransport {
public:
    using TextProvider = std::function<QString()>;
    using Client = std::shared_ptr<const Skerrow_V1_IngestServiceClientInterface>;

    // The providers are asked anew on the calling thread of every call that is not blocked, so
    // they must be safe to call from several threads at once. Construction does no input or
    // output and cannot fail; the feedback client is built on first use.
    ConnectTransport(QUrl host, QUrl advertisingHost, TextProvider writeKey, SkerrowRequestMetadata metadata,
        TextProvider environment, std::chrono::milliseconds timeout, std::chrono::milliseconds feedbackTimeout,
        SkerrowNetworkPolicy networkPolicy);
    ~ConnectTransport() override;

    ConnectTransport(const ConnectTransport&) = delete;
    ConnectTransport& operator=(const ConnectTransport&) = delete;

    QFuture<TransportResult<skerrow::v1::TrackResponse>> track(const skerrow::v1::TrackRequest& request) override;
    QFuture<TransportResult<skerrow::v1::ReportCrashResponse>> reportCrash(
        const skerrow::v1::ReportCrashRequest& request) override;
    QFuture<TransportResult<skerrow::v1::GetConfigResponse>> getConfig(
        const skerrow::v1::GetConfigRequest& request) override;
    QFuture<TransportResult<skerrow::v1::StartFeedbackResponse>> startFeedback(
        const skerrow::v1::StartFeedbackRequest& request) override;
    QFuture<TransportResult<skerrow::v1::SubmitFeedbackResponse>> submitFeedback(
        const skerrow::v1::SubmitFeedbackRequest& request) override;

    // The policy after the test-process rule; never `automatic` in a test process.
    SkerrowNetworkPolicy policy() const { return m_policy; }
    // True when every call answers permanent("test_network_blocked") without any input or output.
    bool networkBlocked() const { return m_networkBlocked; }

    // The request headers for a call: the metadata's four headers with the version and build
    // replaced by the envelope's own (empty ones included), then "x-skerrow-key" and
    // "x-skerrow-environment" from the providers, in that order.
    HeaderMap headers(const skerrow::v1::Client& client) const;

    // Builds one ingest client: per-call and whole-exchange timeout `timeout`; under
    // `loopbackOnly` the loopback guard checks every request and redirect and no proxy is used.
    virtual Client client(const QUrl& host, std::chrono::milliseconds timeout, SkerrowNetworkPolicy policy) const;

    // The server's push-back in error metadata: "skerrow-retry-after-ms" in milliseconds, else
    // "retry-after" in seconds; each read from its first value, trimmed of blanks, as a whole
    // decimal number of 0 or more. A negative, fractional or date value gives none.
    static std::optional<std::chrono::milliseconds> pushback(const HeaderMap& metadata);

    // How the caller should treat an error of the RPC client.
    static TransportFailure failure(const ConnectError& error);

private:
    template <typename Response> static TransportResult<Response> result(const ConnectResponse<Response>& response);
    template <typename Response> static QFuture<TransportResult<Response>> blocked();
    Client feedbackClient();

    QUrl m_host;
    std::chrono::milliseconds m_feedbackTimeout;
    SkerrowNetworkPolicy m_policy;
    SkerrowRequestMetadata m_metadata;
    TextProvider m_environment;
    TextProvider m_writeKey;
    bool m_networkBlocked = false;
    Client m_client;
    Client m_advertisingClient;
    std::mutex m_feedbackLock;
    Client m_feedbackClient;
    // Last, so that it is destroyed first and waits for running calls while the rest still lives.
    QThreadPool m_pool;
};

} // namespace SkerrowKit
