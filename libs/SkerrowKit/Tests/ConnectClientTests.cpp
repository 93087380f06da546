#include "ConnectClient.h"
#include "HTTPTestServer.h"
#include "IngestMessages.h"
#include "IngestServiceClient.h"

#include <gtest/gtest.h>

using namespace SkerrowKit;
using HTTPKit::HTTPTestServer;
using namespace std::chrono_literals;
namespace v1 = skerrow::v1;

namespace {

QByteArray gzip(const QByteArray& plain)
{
    return HTTPTestServer::gzip(plain);
}

// A successful answer as a Connect server gives it.
HTTPTestServer::Reply protoReply(QByteArray body = {})
{
    return { 200, { { "Content-Type", "application/proto" } }, std::move(body) };
}

Skerrow_V1_IngestServiceClient ingestClient(
    const QString& base, std::chrono::milliseconds timeout = HTTPKit::testHangCeiling)
{
    ConnectClientOptions options;
    options.timeout = timeout;
    options.useProxies = false;
    return Skerrow_V1_IngestServiceClient(std::make_shared<ConnectClient>(QUrl(base), options));
}

v1::TrackResponse accepted(int count)
{
    v1::TrackResponse response;
    response.set_accepted(count);
    return response;
}

} // namespace

TEST(ConnectClient, EveryCallPostsBinaryProtobufWithConnectHeaders)
{
    HTTPTestServer server([](const auto&) { return protoReply(); });
    v1::GetConfigRequest request;
    request.mutable_client()->set_app_version("1.0");

    // The base URL's own path stays in front; slashes at its ends do not matter.
    for (const QString& base : { server.url("/skerrow/"), server.url("/skerrow"), server.url("/skerrow//") }) {
        const auto client = ingestClient(base, HTTPKit::testHangCeiling);
        const HeaderMap headers { { "x-skerrow-key", { "" } }, { "x-skerrow-app", { "corvia" } } };
        EXPECT_TRUE(client.getConfig(request, headers).message());
        EXPECT_TRUE(client.track({}, headers).message());
        EXPECT_TRUE(client.reportCrash({}, headers).message());
        EXPECT_TRUE(client.startFeedback({}, headers).message());
        EXPECT_TRUE(client.submitFeedback({}, headers).message());
    }

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 15u);
    const QByteArray paths[] = { "/skerrow/skerrow.v1.IngestService/GetConfig",
        "/skerrow/skerrow.v1.IngestService/Track", "/skerrow/skerrow.v1.IngestService/ReportCrash",
        "/skerrow/skerrow.v1.IngestService/StartFeedback", "/skerrow/skerrow.v1.IngestService/SubmitFeedback" };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto& r = requests[i];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, paths[i % 5]);
        EXPECT_EQ(r.header("content-type"), "application/proto");
        EXPECT_EQ(r.header("connect-protocol-version"), "1");
        EXPECT_EQ(r.header("connect-timeout-ms"), QByteArray::number(HTTPKit::testHangCeilingMilliseconds));
        EXPECT_EQ(r.header("accept-encoding"), "gzip");
        EXPECT_FALSE(r.headers.contains("content-encoding")); // requests go uncompressed
        EXPECT_TRUE(r.headers.contains("x-skerrow-key"));
        EXPECT_EQ(r.header("x-skerrow-key"), "");
        EXPECT_EQ(r.header("x-skerrow-app"), "corvia");
    }
    EXPECT_EQ(requests[0].body, encodeMessage(request));
}

TEST(ConnectClient, GzipResponsesDecodeLikePlainOnes)
{
    const QByteArray body = encodeMessage(accepted(7));
    HTTPTestServer server([&](const HTTPTestServer::Request& r) {
        HTTPTestServer::Reply reply;
        reply.headers = { { "Content-Type", "application/proto" } };
        if (r.path.endsWith("Track") && r.header("x-mode") == "gzip") {
            reply.headers.emplaceBack("Content-Encoding", "gzip");
            reply.body = gzip(body);
        } else if (r.header("x-mode") == "broken") {
            reply.headers.emplaceBack("Content-Encoding", "gzip");
            reply.body = gzip(body).left(5);
        } else {
            reply.body = body;
        }
        return reply;
    });
    const auto client = ingestClient(server.url());
    const auto plain = client.track({}, { { "x-mode", { "plain" } } });
    const auto zipped = client.track({}, { { "x-mode", { "gzip" } } });
    ASSERT_TRUE(plain.message());
    ASSERT_TRUE(zipped.message());
    EXPECT_EQ(*zipped.message(), *plain.message());
    EXPECT_EQ(zipped.message()->accepted(), 7);

    const auto broken = client.track({}, { { "x-mode", { "broken" } } });
    ASSERT_TRUE(broken.error());
    EXPECT_EQ(broken.error()->code, ConnectCode::internal);
}

TEST(ConnectClient, ErrorBodiesGiveCodeMessageAndLowerCaseMetadata)
{
    HTTPTestServer server([](const auto&) {
        return HTTPTestServer::Reply { 429,
            { { "Content-Type", "application/json" }, { "Skerrow-Retry-After-Ms", "1500" },
                { "Trailer-Request-Id", "abc" } },
            R"({"code":"resource_exhausted","message":"slow down","details":[]})" };
    });
    const auto response = ingestClient(server.url()).track({}, {});
    ASSERT_TRUE(response.error());
    const ConnectError& error = *response.error();
    EXPECT_EQ(response.code, ConnectCode::resourceExhausted);
    EXPECT_EQ(error.code, ConnectCode::resourceExhausted);
    EXPECT_EQ(error.message, QString("slow down"));
    EXPECT_FALSE(error.transportError);
    EXPECT_EQ(error.metadata.value("skerrow-retry-after-ms"), QStringList { "1500" });
    EXPECT_EQ(error.metadata.value("request-id"), QStringList { "abc" });
    EXPECT_EQ(response.trailers.value("request-id"), QStringList { "abc" });
    EXPECT_EQ(response.headers.value("content-type"), QStringList { "application/json" });
}

TEST(ConnectClient, PlainHttpStatusesMapToConnectCodes)
{
    struct Case {
        int status;
        QByteArray body;
        ConnectCode expected;
    };
    const Case cases[] = {
        { 400, "", ConnectCode::internal },
        { 401, "", ConnectCode::unauthenticated },
        { 403, "<html>", ConnectCode::permissionDenied },
        { 404, "", ConnectCode::unimplemented },
        { 429, "", ConnectCode::unavailable },
        { 500, "", ConnectCode::unknown },
        { 502, "", ConnectCode::unavailable },
        { 503, "", ConnectCode::unavailable },
        { 504, "", ConnectCode::unavailable },
        { 418, "", ConnectCode::unknown },
        // An unknown or "ok" code in the body falls back to the status.
        { 503, R"({"code":"no_such_code"})", ConnectCode::unavailable },
        { 401, R"({"code":"ok"})", ConnectCode::unauthenticated },
        // A known code wins over the status.
        { 500, R"({"code":"invalid_argument"})", ConnectCode::invalidArgument },
    };
    for (const Case& c : cases) {
        HTTPTestServer server([&](const auto&) { return HTTPTestServer::Reply { c.status, {}, c.body }; });
        const auto response = ingestClient(server.url()).getConfig({}, {});
        ASSERT_TRUE(response.error()) << c.status;
        EXPECT_EQ(response.error()->code, c.expected) << c.status << " " << c.body.toStdString();
        EXPECT_FALSE(response.error()->message) << c.status;
        EXPECT_FALSE(response.error()->transportError) << c.status;
    }
}

TEST(ConnectClient, ExchangeFailuresCarryATransportError)
{
    // Time-out: the server answers only after the client has given up.
    HTTPTestServer slow([](const auto&) {
        HTTPTestServer::Reply reply;
        reply.delay = 1500ms;
        return reply;
    });
    const auto timedOut = ingestClient(slow.url(), 200ms).track({}, {});
    ASSERT_TRUE(timedOut.error());
    EXPECT_EQ(timedOut.error()->code, ConnectCode::deadlineExceeded);
    EXPECT_TRUE(timedOut.error()->transportError);

    // Connection refused.
    const auto refused
        = ingestClient(QStringLiteral("http://127.0.0.1:%1").arg(HTTPTestServer::unusedPort())).track({}, {});
    ASSERT_TRUE(refused.error());
    EXPECT_EQ(refused.error()->code, ConnectCode::unavailable);
    EXPECT_TRUE(refused.error()->transportError);
}

TEST(ConnectClient, UndecodableResponseIsAnInternalError)
{
    HTTPTestServer server([](const auto&) { return protoReply(QByteArray::fromHex("0a05")); });
    const auto response = ingestClient(server.url()).track({}, {});
    ASSERT_TRUE(response.error());
    EXPECT_EQ(response.error()->code, ConnectCode::internal);
    EXPECT_FALSE(response.error()->transportError);
}

TEST(ConnectClient, RedirectsAreFollowedWithTheirBody)
{
    HTTPTestServer target([](const auto&) { return protoReply(encodeMessage(accepted(3))); });
    HTTPTestServer first([&](const auto&) {
        return HTTPTestServer::Reply { 307, { { "Location", target.url("/moved/Track").toUtf8() } }, {} };
    });
    v1::TrackRequest request;
    request.add_events()->set_name("app.launch");
    const auto response = ingestClient(first.url()).track(request, {});
    ASSERT_TRUE(response.message());
    EXPECT_EQ(response.message()->accepted(), 3);
    ASSERT_EQ(target.requests().size(), 1u);
    EXPECT_EQ(target.requests()[0].method, "POST");
    EXPECT_EQ(target.requests()[0].body, encodeMessage(request));
}
