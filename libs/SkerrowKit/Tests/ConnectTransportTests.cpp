#include "ConnectTransport.h"
#include "HTTPTestServer.h"
#include "IngestMessages.h"
#include "ScopedEnvironment.h"
#include "SkerrowLoopbackGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace SkerrowKit;
using HTTPKit::HTTPTestServer;
using namespace std::chrono_literals;
using std::chrono::milliseconds;
namespace v1 = skerrow::v1;

namespace {

struct Providers {
    std::atomic<int> keyCalls = 0;
    std::atomic<int> environmentCalls = 0;
    QString key = "write-key";
    QString environment = "dev";
};

std::unique_ptr<ConnectTransport> makeTransport(const QString& host, const QString& advertisingHost,
    Providers& providers, SkerrowNetworkPolicy policy = SkerrowNetworkPolicy::loopbackOnly,
    milliseconds timeout = HTTPKit::testHangCeiling)
{
    return std::make_unique<ConnectTransport>(
        QUrl(host), QUrl(advertisingHost),
        [&providers] {
            ++providers.keyCalls;
            return providers.key;
        },
        SkerrowRequestMetadata("corvia", "9.9", "99", SkerrowDistribution::direct),
        [&providers] {
            ++providers.environmentCalls;
            return providers.environment;
        },
        timeout, HTTPKit::testHangCeiling, policy);
}

v1::Client envelopeWithIdentifiers()
{
    v1::Client client;
    client.set_app_version("2.1.0");
    client.set_build("210");
    client.mutable_identifiers()->set_revision(4);
    client.mutable_identifiers()->mutable_consent()->set_distribution("direct");
    return client;
}

template <typename Response> TransportFailure failureOf(QFuture<TransportResult<Response>> future)
{
    const TransportResult<Response> result = future.result();
    const auto* failure = std::get_if<TransportFailure>(&result);
    EXPECT_TRUE(failure) << "the call succeeded";
    return failure ? *failure : TransportFailure::permanent("no failure");
}

template <typename Response> bool succeeded(QFuture<TransportResult<Response>> future)
{
    const TransportResult<Response> result = future.result();
    if (const auto* failure = std::get_if<TransportFailure>(&result))
        ADD_FAILURE() << *failure;
    return std::holds_alternative<Response>(result);
}

// A successful answer as a Connect server gives it.
HTTPTestServer::Reply protoAnswer(QByteArray body = {})
{
    return { 200, { { "Content-Type", "application/proto" } }, std::move(body) };
}

HTTPTestServer::Reply okReply(const HTTPTestServer::Request&)
{
    return protoAnswer();
}

ConnectError error(
    ConnectCode code, HeaderMap metadata = {}, std::optional<QString> message = std::nullopt, bool transport = false)
{
    ConnectError e;
    e.code = code;
    e.metadata = std::move(metadata);
    e.message = std::move(message);
    if (transport)
        e.transportError = TransportError { "curl", 7, "refused" };
    return e;
}

} // namespace

TEST(ConnectTransport, FailureClassificationTable)
{
    struct Case {
        const char* name;
        ConnectError error;
        TransportFailure expected;
    };
    const auto retryable = [](std::optional<milliseconds> after) { return TransportFailure::retryable(after); };
    const Case cases[] = {
        { "canceled", error(ConnectCode::canceled), retryable(std::nullopt) },
        { "unknown", error(ConnectCode::unknown), retryable(std::nullopt) },
        { "deadline", error(ConnectCode::deadlineExceeded, { { "retry-after", { "3" } } }), retryable(3s) },
        { "aborted", error(ConnectCode::aborted), retryable(std::nullopt) },
        { "internal", error(ConnectCode::internal), retryable(std::nullopt) },
        { "unavailable -5 ms, 2 s",
            error(ConnectCode::unavailable, { { "skerrow-retry-after-ms", { "-5" } }, { "retry-after", { "2" } } }),
            retryable(2s) },
        { "unavailable -3 s", error(ConnectCode::unavailable, { { "retry-after", { "-3" } } }),
            retryable(std::nullopt) },
        { "exhausted 0 ms", error(ConnectCode::resourceExhausted, { { "skerrow-retry-after-ms", { "0" } } }),
            retryable(0ms) },
        { "exhausted 1.5 s", error(ConnectCode::resourceExhausted, { { "retry-after", { "1.5" } } }),
            TransportFailure::tooLarge() },
        { "exhausted plain", error(ConnectCode::resourceExhausted), TransportFailure::tooLarge() },
        { "unauthenticated", error(ConnectCode::unauthenticated, {}, "bad key"),
            TransportFailure::permanent("unauthenticated: bad key") },
        { "denied, no message", error(ConnectCode::permissionDenied),
            TransportFailure::permanent("permission_denied: ") },
        { "not found", error(ConnectCode::notFound, {}, ""), TransportFailure::permanent("not_found: ") },
        { "unimplemented", error(ConnectCode::unimplemented, {}, "no"),
            TransportFailure::permanent("unimplemented: no") },
        { "invalid + transport", error(ConnectCode::invalidArgument, { { "retry-after", { "4" } } }, "x", true),
            retryable(4s) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectTransport::failure(c.error), c.expected) << c.name;
}

TEST(ConnectTransport, PushbackTable)
{
    struct Case {
        HeaderMap metadata;
        std::optional<milliseconds> expected;
    };
    const Case cases[] = {
        { {}, std::nullopt }, { { { "skerrow-retry-after-ms", { "250" } } }, 250ms },
        { { { "skerrow-retry-after-ms", { " \t+250 " } } }, 250ms },
        { { { "skerrow-retry-after-ms", { "250", "9" } } }, 250ms }, // only the first value
        { { { "skerrow-retry-after-ms", { "9", "250" } } }, 9ms },
        { { { "skerrow-retry-after-ms", {} }, { "retry-after", { "1" } } }, 1s }, // present but without values
        { { { "skerrow-retry-after-ms", { "2.5" } }, { "retry-after", { "1" } } }, 1s },
        { { { "skerrow-retry-after-ms", { "99999999999999999999" } }, { "retry-after", { "1" } } }, 1s },
        { { { "skerrow-retry-after-ms", { "\n5" } } }, std::nullopt }, // line breaks are not trimmed
        { { { "skerrow-retry-after-ms", { QString::fromUtf8("\u00a05\u2003") } } }, 5ms }, // space separators are
        { { { "retry-after", { "Wed, 21 Oct 2026 07:28:00 GMT" } } }, std::nullopt },
        { { { "retry-after", { "-1" } } }, std::nullopt }, { { { "retry-after", { "0" } } }, 0ms },
        { { { "Retry-After", { "5" } } }, std::nullopt }, // names are looked up exactly, in lower case
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectTransport::pushback(c.metadata), c.expected) << c.metadata.keys().join(",").toStdString();
}

TEST(SkerrowNetworkPolicy, LoopbackTable)
{
    struct Case {
        const char* url;
        bool expected;
    };
    const Case cases[] = {
        { "http://127.0.0.1:8080", true },
        { "https://127.0.0.1:1/skerrow/", true },
        { "http://[::1]:65535/path", true },
        { "http://localhost:8080", false },
        { "http://127.0.0.1", false },
        { "http://127.0.0.1:0", false },
        { "http://127.0.0.2:8080", false },
        { "ftp://127.0.0.1:21", false },
        { "http://user@127.0.0.1:8080", false },
        { "http://user:secret@127.0.0.1:8080", false },
        { "http://127.0.0.1:8080/?", false },
        { "http://127.0.0.1:8080/?a=1", false },
        { "http://127.0.0.1:8080/#top", false },
        { "http://192.0.2.1:443", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkerrowNetworkPolicy::permitsLoopback(QUrl(c.url)), c.expected) << c.url;
}

TEST(SkerrowNetworkPolicy, TestProcessTable)
{
    const auto env = [](std::initializer_list<std::pair<const char*, const char*>> values) {
        QProcessEnvironment environment(QProcessEnvironment::InheritFromParent);
        environment.clear();
        for (const auto& [name, value] : values)
            environment.insert(name, value);
        return environment;
    };
    using Framework = SkerrowNetworkPolicy::TestFramework;
    EXPECT_FALSE(SkerrowNetworkPolicy::isTestProcess(env({}), Framework::absent));
    EXPECT_TRUE(SkerrowNetworkPolicy::isTestProcess(env({}), Framework::present));
    EXPECT_TRUE(SkerrowNetworkPolicy::isTestProcess(env({ { "TREVIK_UI_TEST_MODE", "1" } }), Framework::absent));
    EXPECT_FALSE(SkerrowNetworkPolicy::isTestProcess(env({ { "TREVIK_UI_TEST_MODE", "0" } }), Framework::absent));
    EXPECT_TRUE(SkerrowNetworkPolicy::isTestProcess(env({ { "XCODE_RUNNING_FOR_PREVIEWS", "1" } }), Framework::absent));
    EXPECT_FALSE(
        SkerrowNetworkPolicy::isTestProcess(env({ { "XCODE_RUNNING_FOR_PREVIEWS", "yes" } }), Framework::absent));
    EXPECT_TRUE(SkerrowNetworkPolicy::isTestProcess(env({ { "TEST_TMPDIR", "" } }), Framework::absent));
    EXPECT_TRUE(
        SkerrowNetworkPolicy::isTestProcess(env({ { "XCTestConfigurationFilePath", "x" } }), Framework::absent));
    EXPECT_TRUE(SkerrowNetworkPolicy::isTestProcess(env({ { "XCTestSessionIdentifier", "" } }), Framework::absent));
}

TEST(ConnectTransport, BlockedTransportsAnswerWithoutAnyInputOrOutput)
{
    HTTPTestServer server(okReply);
    struct Case {
        const char* name;
        QString host;
        QString advertisingHost;
        SkerrowNetworkPolicy policy;
    };
    const Case cases[] = {
        // 192.0.2.1 is never contacted: the transport is blocked before any request.
        { "non-loopback advertising host", server.url("/skerrow/"), "https://192.0.2.1:443/skerrow/",
            SkerrowNetworkPolicy::loopbackOnly },
        { "localhost", "http://localhost:" + QString::number(server.port()), server.url(),
            SkerrowNetworkPolicy::loopbackOnly },
        { "no port", "http://127.0.0.1/skerrow/", server.url(), SkerrowNetworkPolicy::loopbackOnly },
        { "disabled", server.url(), server.url(), SkerrowNetworkPolicy::disabled },
    };
    const auto blocked = TransportFailure::permanent("test_network_blocked");
    for (const Case& c : cases) {
        Providers providers;
        auto transport = makeTransport(c.host, c.advertisingHost, providers, c.policy);
        EXPECT_TRUE(transport->networkBlocked()) << c.name;
        v1::TrackRequest track;
        *track.mutable_client() = envelopeWithIdentifiers();
        EXPECT_EQ(failureOf(transport->track(track)), blocked) << c.name;
        EXPECT_EQ(failureOf(transport->reportCrash({})), blocked) << c.name;
        EXPECT_EQ(failureOf(transport->getConfig({})), blocked) << c.name;
        EXPECT_EQ(failureOf(transport->startFeedback({})), blocked) << c.name;
        EXPECT_EQ(failureOf(transport->submitFeedback({})), blocked) << c.name;
        EXPECT_EQ(providers.keyCalls, 0) << c.name;
        EXPECT_EQ(providers.environmentCalls, 0) << c.name;
    }
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST(ConnectTransport, TestProcessesNeverUseTheNormalNetwork)
{
    HTTPTestServer server(okReply);
    Providers providers;
    {
        ScopedEnvironment testRun("TEST_TMPDIR", QByteArray("/tmp"));
        auto transport = makeTransport(server.url(), server.url(), providers, SkerrowNetworkPolicy::automatic);
        EXPECT_TRUE(transport->networkBlocked());
        EXPECT_EQ(transport->policy(), SkerrowNetworkPolicy::disabled);
        EXPECT_EQ(failureOf(transport->getConfig({})), TransportFailure::permanent("test_network_blocked"));
    }
    EXPECT_EQ(server.connectionCount(), 0);

    // Outside a test process `automatic` stays as it is (reaching only this machine's server here).
    // `automatic` honours the proxy variables, which would carry the request off this machine;
    // excluding every host from proxying keeps it on 127.0.0.1.
    ScopedEnvironment a("TEST_TMPDIR", std::nullopt), b("TREVIK_UI_TEST_MODE", std::nullopt),
        c("XCODE_RUNNING_FOR_PREVIEWS", std::nullopt), d("XCTestConfigurationFilePath", std::nullopt),
        e("XCTestSessionIdentifier", std::nullopt), f("no_proxy", QByteArray("*")), g("NO_PROXY", QByteArray("*"));
    auto transport = makeTransport(server.url(), server.url(), providers, SkerrowNetworkPolicy::automatic);
    EXPECT_FALSE(transport->networkBlocked());
    EXPECT_EQ(transport->policy(), SkerrowNetworkPolicy::automatic);
    EXPECT_TRUE(succeeded(transport->getConfig({})));
}

TEST(ConnectTransport, SendsTheServiceHeadersAskingTheProvidersEachTime)
{
    HTTPTestServer server(okReply);
    Providers providers;
    auto transport = makeTransport(server.url("/skerrow/"), server.url("/ads/"), providers);
    ASSERT_FALSE(transport->networkBlocked());

    v1::GetConfigRequest request;
    *request.mutable_client() = envelopeWithIdentifiers();
    EXPECT_TRUE(succeeded(transport->getConfig(request)));
    providers.key.clear(); // an empty write key travels as an empty value
    request.mutable_client()->clear_app_version();
    EXPECT_TRUE(succeeded(transport->getConfig(request)));
    EXPECT_EQ(providers.keyCalls, 2);
    EXPECT_EQ(providers.environmentCalls, 2);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/skerrow/skerrow.v1.IngestService/GetConfig");
    EXPECT_EQ(requests[0].header("x-skerrow-app"), "corvia");
    EXPECT_EQ(requests[0].header("x-skerrow-distribution"), "direct");
    EXPECT_EQ(requests[0].header("x-skerrow-version"), "2.1.0"); // the envelope's, not the metadata's
    EXPECT_EQ(requests[0].header("x-skerrow-build"), "210");
    EXPECT_EQ(requests[0].header("x-skerrow-key"), "write-key");
    EXPECT_EQ(requests[0].header("x-skerrow-environment"), "dev");
    for (const auto& name : { "x-skerrow-app", "x-skerrow-key", "x-skerrow-environment", "x-skerrow-version" })
        EXPECT_EQ(requests[0].headers.value(name).size(), 1) << name;
    EXPECT_TRUE(requests[1].headers.contains("x-skerrow-key"));
    EXPECT_EQ(requests[1].header("x-skerrow-key"), "");
    EXPECT_TRUE(requests[1].headers.contains("x-skerrow-version"));
    EXPECT_EQ(requests[1].header("x-skerrow-version"), "");
}

TEST(ConnectTransport, RoutesTrackByConsentAndStripsIdentifiersElsewhere)
{
    HTTPTestServer main(okReply);
    HTTPTestServer ads(okReply);
    Providers providers;
    auto transport = makeTransport(main.url("/skerrow/"), ads.url("/skerrow/"), providers);

    struct Case {
        bool adUserData;
        const char* distribution;
        bool toAdvertising;
    };
    for (const Case& c :
        { Case { true, "app_store", true }, Case { false, "app_store", false }, Case { true, "direct", false } }) {
        v1::TrackRequest track;
        *track.mutable_client() = envelopeWithIdentifiers();
        track.mutable_client()->mutable_identifiers()->mutable_consent()->set_ad_user_data(c.adUserData);
        track.mutable_client()->mutable_identifiers()->mutable_consent()->set_distribution(c.distribution);
        const std::size_t before = ads.requests().size();
        EXPECT_TRUE(succeeded(transport->track(track)));
        EXPECT_EQ(ads.requests().size() - before, c.toAdvertising ? 1u : 0u) << c.distribution << c.adUserData;
        const auto& received = c.toAdvertising ? ads.requests().back() : main.requests().back();
        EXPECT_EQ(received.body, encodeMessage(track)); // Track keeps its identifiers
    }
    v1::TrackRequest bare; // no identifiers at all reads as defaults: the main address
    EXPECT_TRUE(succeeded(transport->track(bare)));
    EXPECT_EQ(main.requests().back().path, "/skerrow/skerrow.v1.IngestService/Track");

    v1::ReportCrashRequest crash;
    *crash.mutable_client() = envelopeWithIdentifiers();
    v1::GetConfigRequest config;
    *config.mutable_client() = envelopeWithIdentifiers();
    v1::StartFeedbackRequest start;
    *start.mutable_client() = envelopeWithIdentifiers();
    v1::SubmitFeedbackRequest submit;
    *submit.mutable_client() = envelopeWithIdentifiers();
    EXPECT_TRUE(succeeded(transport->reportCrash(crash)));
    EXPECT_TRUE(succeeded(transport->getConfig(config)));
    EXPECT_TRUE(succeeded(transport->startFeedback(start)));
    EXPECT_TRUE(succeeded(transport->submitFeedback(submit)));
    const auto requests = main.requests();
    for (std::size_t i = requests.size() - 4; i < requests.size(); ++i) {
        const auto sent = decodeMessage<v1::GetConfigRequest>(requests[i].body); // field 1 is the client in all four
        EXPECT_TRUE(sent.has_client()) << requests[i].path.toStdString();
        EXPECT_FALSE(sent.client().has_identifiers()) << requests[i].path.toStdString();
        EXPECT_EQ(sent.client().app_version(), "2.1.0");
    }
    // The caller's own values keep theirs.
    EXPECT_TRUE(crash.client().has_identifiers());
    EXPECT_TRUE(submit.client().has_identifiers());
    EXPECT_EQ(ads.requests().size(), 1u);
}

TEST(ConnectTransport, ServerErrorsAreClassifiedEndToEnd)
{
    HTTPTestServer server([](const HTTPTestServer::Request& r) -> HTTPTestServer::Reply {
        if (r.path.endsWith("Track"))
            return { 503, { { "Skerrow-Retry-After-Ms", "1200" } }, {} };
        if (r.path.endsWith("GetConfig"))
            return { 401, { { "Content-Type", "application/json" } },
                R"({"code":"unauthenticated","message":"bad key"})" };
        if (r.path.endsWith("ReportCrash"))
            return { 429, { { "Content-Type", "application/json" } }, R"({"code":"resource_exhausted"})" };
        HTTPTestServer::Reply slow = protoAnswer();
        slow.delay = 1500ms;
        return slow;
    });
    Providers providers;
    auto transport = makeTransport(server.url(), server.url(), providers, SkerrowNetworkPolicy::loopbackOnly, 300ms);
    EXPECT_EQ(failureOf(transport->track({})), TransportFailure::retryable(1200ms));
    EXPECT_EQ(failureOf(transport->getConfig({})), TransportFailure::permanent("unauthenticated: bad key"));
    EXPECT_EQ(failureOf(transport->reportCrash({})), TransportFailure::tooLarge());

    // The feedback client has its own, longer timeout, so a slow answer still arrives.
    EXPECT_TRUE(succeeded(transport->submitFeedback({})));

    const auto refused = makeTransport(
        QStringLiteral("http://127.0.0.1:%1").arg(HTTPTestServer::unusedPort()), server.url(), providers);
    EXPECT_EQ(failureOf(refused->getConfig({})), TransportFailure::retryable());
}

TEST(ConnectTransport, SlowServerTimesOutAsRetryable)
{
    HTTPTestServer server([](const auto&) {
        HTTPTestServer::Reply reply;
        reply.delay = 1500ms;
        return reply;
    });
    Providers providers;
    auto transport = makeTransport(server.url(), server.url(), providers, SkerrowNetworkPolicy::loopbackOnly, 200ms);
    EXPECT_EQ(failureOf(transport->track({})), TransportFailure::retryable());
}

TEST(ConnectTransport, AnswersThatAreNotSoundConnectOnesFailAsRetryable)
{
    // Two fields, so that a body cut after its first gzip member would still decode, to less.
    v1::TrackResponse full;
    full.set_accepted(5);
    full.add_rejected()->set_reason("duplicate");
    v1::TrackResponse acceptedOnly;
    acceptedOnly.set_accepted(5);
    const QByteArray head = encodeMessage(acceptedOnly); // 08 05
    const QByteArray whole = encodeMessage(full);
    ASSERT_TRUE(whole.startsWith(head));
    const QByteArray bomb = HTTPTestServer::gzipBomb(qint64(1) << 30);
    HTTPTestServer elsewhere(okReply); // a redirect target that must never be reached

    const std::pair<QByteArray, QByteArray> proto { "Content-Type", "application/proto" };
    const std::pair<QByteArray, QByteArray> gzipped { "Content-Encoding", "gzip" };
    const auto retryable = TransportFailure::retryable();
    struct Case {
        const char* name;
        HTTPTestServer::Reply answer;
        ConnectCode code;
        std::optional<TransportFailure> failure; // none: succeeds with the whole message
    };
    const Case cases[] = {
        { "text/plain, empty", { 200, { { "Content-Type", "text/plain" } }, "" }, ConnectCode::unknown, retryable },
        { "text/plain 08 05", { 200, { { "Content-Type", "text/plain" } }, head }, ConnectCode::unknown, retryable },
        { "no content type", { 200, {}, head }, ConnectCode::unknown, retryable },
        { "a portal's page", { 200, { { "Content-Type", "text/html; charset=utf-8" } }, "<html>" },
            ConnectCode::unknown, retryable },
        { "proto in capitals, with a parameter", { 200, { { "Content-Type", "Application/Proto; x=1" } }, whole },
            ConnectCode::ok, std::nullopt },
        { "two gzip members",
            { 200, { proto, gzipped }, HTTPTestServer::gzip(head) + HTTPTestServer::gzip(whole.mid(head.size())) },
            ConnectCode::ok, std::nullopt },
        { "gzip bomb of 1 GiB", { 200, { proto, gzipped }, bomb }, ConnectCode::unavailable, retryable },
        { "raw body past 8 MiB", { 200, { proto }, QByteArray(8 * 1024 * 1024 + 1, '\x08') }, ConnectCode::unavailable,
            retryable },
        { "redirect to an empty query", { 307, { { "Location", elsewhere.url("/Track?").toUtf8() } }, {} },
            ConnectCode::unavailable, retryable },
    };
    for (const Case& c : cases) {
        HTTPTestServer server([&](const auto&) { return c.answer; });
        ConnectClientOptions options;
        options.timeout = HTTPKit::testHangCeiling;
        options.requestGuard = &SkerrowLoopbackGuard::check;
        options.useProxies = false;
        const Skerrow_V1_IngestServiceClient client(std::make_shared<ConnectClient>(QUrl(server.url()), options));
        const auto response = client.track({}, {});
        EXPECT_EQ(response.code, c.code) << c.name;
        if (c.failure) {
            ASSERT_TRUE(response.error()) << c.name;
            EXPECT_EQ(ConnectTransport::failure(*response.error()), *c.failure) << c.name;
        } else {
            ASSERT_TRUE(response.message()) << c.name;
            EXPECT_EQ(*response.message(), full) << c.name;
        }
    }
    EXPECT_EQ(elsewhere.connectionCount(), 0);
}

TEST(ConnectTransport, HeaderValuesWithControlCharactersFailForGoodAndSendNothing)
{
    HTTPTestServer server(okReply);
    struct Case {
        QString header;
        std::function<void(Providers&, v1::Client&)> spoil;
    };
    const Case cases[] = {
        { "x-skerrow-key", [](Providers& p, v1::Client&) { p.key = "k\r\nx-injected: 1"; } },
        { "x-skerrow-environment", [](Providers& p, v1::Client&) { p.environment = "dev\n"; } },
        { "x-skerrow-version", [](Providers&, v1::Client& c) { c.set_app_version("2.1\r\nx-injected: 1"); } },
        { "x-skerrow-build", [](Providers&, v1::Client& c) { c.set_build(std::string("210\0", 4)); } },
    };
    for (const Case& c : cases) {
        Providers providers;
        v1::TrackRequest track;
        *track.mutable_client() = envelopeWithIdentifiers();
        c.spoil(providers, *track.mutable_client());
        v1::ReportCrashRequest crash;
        *crash.mutable_client() = track.client();
        auto transport = makeTransport(server.url(), server.url(), providers);
        const auto expected = TransportFailure::permanent("invalid_argument: the value of the header \"" + c.header
            + "\" holds a control character, so the request was not sent");
        EXPECT_EQ(failureOf(transport->track(track)), expected);
        EXPECT_EQ(failureOf(transport->reportCrash(crash)), expected);
    }
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST(ConnectTransport, LoopbackGuardRefusesRedirectsAwayFromLoopbackAddresses)
{
    HTTPTestServer second(okReply);
    std::atomic<int> hops = 0;
    HTTPTestServer first([&](const HTTPTestServer::Request& r) -> HTTPTestServer::Reply {
        ++hops;
        // The name localhost is not a loopback address to the guard, although it would reach
        // the second listener; 192.0.2.1 must be refused before any connection is tried.
        const QByteArray target = r.path.endsWith("Track")
            ? "http://localhost:" + QByteArray::number(second.port()) + "/Track"
            : r.path.endsWith("GetConfig") ? "http://192.0.2.1:80/GetConfig"
                                           : second.url("/ok").toUtf8();
        return { 307, { { "Location", target } }, {} };
    });
    Providers providers;
    auto transport = makeTransport(first.url(), first.url(), providers);
    EXPECT_EQ(failureOf(transport->track({})), TransportFailure::retryable());
    EXPECT_EQ(failureOf(transport->getConfig({})), TransportFailure::retryable());
    EXPECT_EQ(second.connectionCount(), 0);

    // A redirect to another 127.0.0.1 listener is allowed.
    EXPECT_TRUE(succeeded(transport->reportCrash({})));
    EXPECT_EQ(second.connectionCount(), 1);
    EXPECT_EQ(hops, 3);
}

namespace {

// Counts the clients that the transport builds after construction (the feedback client).
class CountingTransport : public ConnectTransport {
public:
    using ConnectTransport::ConnectTransport;
    mutable std::atomic<int> built = 0;

    Client client(const QUrl& host, milliseconds timeout, SkerrowNetworkPolicy policy) const override
    {
        ++built;
        std::this_thread::sleep_for(50ms); // widen the window in which a second caller could race
        return ConnectTransport::client(host, timeout, policy);
    }
};

} // namespace

TEST(ConnectTransport, ConcurrentFeedbackCallsBuildOneClient)
{
    HTTPTestServer server([](const auto&) {
        HTTPTestServer::Reply reply = protoAnswer();
        reply.delay = 100ms;
        return reply;
    });
    std::atomic<int> keyCalls = 0;
    CountingTransport transport(
        QUrl(server.url()), QUrl(server.url()),
        [&] {
            ++keyCalls;
            return QStringLiteral("k");
        },
        SkerrowRequestMetadata("corvia", "1", "1", SkerrowDistribution::direct), [] { return QStringLiteral("dev"); },
        HTTPKit::testHangCeiling, HTTPKit::testHangCeiling, SkerrowNetworkPolicy::loopbackOnly);
    auto first = transport.startFeedback({});
    auto second = transport.startFeedback({});
    auto third = transport.submitFeedback({});
    EXPECT_TRUE(succeeded(first));
    EXPECT_TRUE(succeeded(second));
    EXPECT_TRUE(succeeded(third));
    EXPECT_EQ(transport.built, 1);
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST(SkerrowRequestMetadata, HeadersAndTextRule)
{
    const SkerrowRequestMetadata metadata("corvia", "1.2", "34", SkerrowDistribution::appStore);
    const HeaderMap expected { { "x-skerrow-app", { "corvia" } }, { "x-skerrow-version", { "1.2" } },
        { "x-skerrow-build", { "34" } }, { "x-skerrow-distribution", { "app_store" } } };
    EXPECT_EQ(metadata.headers(), expected);
    EXPECT_TRUE(SkerrowRequestMetadata::isValidText(QString(128, 'a')));
    EXPECT_FALSE(SkerrowRequestMetadata::isValidText(QString(129, 'a')));
    EXPECT_FALSE(SkerrowRequestMetadata::isValidText(""));
    EXPECT_FALSE(SkerrowRequestMetadata::isValidText("1 2"));
    EXPECT_FALSE(SkerrowRequestMetadata::isValidText(QString::fromUtf8("é")));
    EXPECT_EQ(skerrowDistributionFromRawValue("web"), SkerrowDistribution::web);
    EXPECT_EQ(skerrowDistributionFromRawValue("App_Store"), std::nullopt);
}
