// Attachment uploads: reading the upload service's answers, the network policy, and the real
// uploader putting chunks to a loopback HTTP server, driven by the courier.
#include "FeedbackCourierTestSupport.h"
#include "HTTPTestServer.h"
#include "URLSessionFeedbackUploader.h"

#include <gtest/gtest.h>

using namespace SkerrowKit;
using HTTPKit::HTTPTestServer;
using Answer = OutboxFeedbackCourier::SessionAnswer;
using std::chrono::seconds;

namespace {

constexpr std::int64_t twentyMiB = 20'971'520;
constexpr std::int64_t eightMiB = 8'388'608;

// A PNG-headed file of `size` bytes whose content differs at every offset.
QByteArray pngBytes(qsizetype size)
{
    QByteArray bytes = FeedbackTestFiles::generated(size);
    const QByteArray head = FeedbackTestFiles::png(8);
    bytes.replace(0, head.size(), head);
    return bytes;
}

// The "Range" confirmation of bytes 0 to `last`.
HTTPTestServer::Reply confirmed(std::int64_t last)
{
    return { 308, { { "Range", QByteArray("bytes=0-") + QByteArray::number(qint64(last)) } } };
}

std::int64_t lastByteOf(const QByteArray& contentRange)
{
    return contentRange.mid(contentRange.indexOf('-') + 1).split('/').value(0).toLongLong();
}

// A courier whose uploads go to this machine through the real uploader, in chunks of 8 MiB.
struct LoopbackCourier : CourierHarness {
    LoopbackCourier()
        : CourierHarness(std::make_shared<URLSessionFeedbackUploader>(
                             SkerrowNetworkPolicy::loopbackOnly, std::chrono::milliseconds(120000)),
            eightMiB)
    {
    }

    // Saves one report with a PNG of `bytes` and hands out `address` for it.
    void queue(const QByteArray& bytes, const QString& address)
    {
        const QString path = FeedbackTestFiles::write(files, "big.png", bytes);
        ASSERT_TRUE(save(1,
            { SkerrowFeedback::Attachment(
                QStringLiteral("image"), QStringLiteral("image/png"), QUrl::fromLocalFile(path)) }));
        transport->startAnswers.push_back(FeedbackTransport::uploads({ address.toUtf8().constData() }));
    }
};

QList<QByteArray> contentRanges(const HTTPTestServer& server)
{
    QList<QByteArray> ranges;
    for (const auto& request : server.requests())
        ranges.append(request.header("content-range"));
    return ranges;
}

FeedbackUploadReply put(FeedbackUploader& uploader, const QString& url, const QString& range = "bytes */1")
{
    QFuture<FeedbackUploadReply> reply = uploader.put(QUrl(url), range, QByteArray());
    EXPECT_TRUE(finishes(reply));
    return reply.result();
}

} // namespace

TEST(FeedbackUploadAnswers, RangeHeadersGiveTheCommittedCount)
{
    const struct {
        std::optional<QString> range;
        std::optional<std::int64_t> committed;
    } cases[] = {
        { "bytes=0-99", 100 },
        { " \tbytes=0-0  ", 1 },
        { "bytes=0-+41", 42 },
        { "bytes=0-9223372036854775806", std::numeric_limits<std::int64_t>::max() },
        { "bytes=0-9223372036854775807", std::nullopt }, // no count follows the largest value
        { "bytes=0-", std::nullopt },
        { "bytes=1-99", std::nullopt },
        { "items=0-99", std::nullopt },
        { "bytes=0--5", std::nullopt },
        { "bytes=0-1e3", std::nullopt },
        { "bytes=0-99\n", std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.range.value_or("<none>").toStdString());
        EXPECT_EQ(OutboxFeedbackCourier::committedBytes(item.range), item.committed);
    }
}

TEST(FeedbackUploadAnswers, RetryAfterIsWholeSecondsOnly)
{
    const struct {
        std::optional<QString> value;
        std::optional<seconds> after;
    } cases[] = {
        { "120", seconds(120) },
        { " 7 ", seconds(7) },
        { "0", seconds(0) },
        { "-1", std::nullopt },
        { "1.5", std::nullopt },
        { "Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt },
        { "", std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.value.value_or("<none>").toStdString());
        EXPECT_EQ(URLSessionFeedbackUploader::retryAfter(item.value), item.after);
    }
}

TEST(FeedbackUploadAnswers, EveryStatusHasOneMeaning)
{
    using Reply = FeedbackUploadReply;
    const struct {
        Reply reply;
        Answer answer;
    } cases[] = {
        { Reply::answered(200), { Answer::Kind::done } },
        { Reply::answered(201), { Answer::Kind::done } },
        { Reply::answered(308, "bytes=0-4194303"), { Answer::Kind::committed, 4194304 } },
        { Reply::answered(308), { Answer::Kind::committed, 0 } },
        { Reply::answered(308, "bytes=5-9"), { Answer::Kind::committed, 0 } },
        { Reply::answered(404), { Answer::Kind::gone } },
        { Reply::answered(410), { Answer::Kind::gone } },
        { Reply::answered(408), { Answer::Kind::retryAfter } },
        { Reply::answered(429, std::nullopt, seconds(30)), { Answer::Kind::retryAfter, 0, seconds(30) } },
        { Reply::answered(500), { Answer::Kind::retryAfter } },
        { Reply::answered(599, std::nullopt, seconds(7)), { Answer::Kind::retryAfter, 0, seconds(7) } },
        { Reply::answered(301), { Answer::Kind::refused } },
        { Reply::answered(302), { Answer::Kind::refused } },
        { Reply::answered(400), { Answer::Kind::refused } },
        { Reply::answered(600), { Answer::Kind::refused } },
        { Reply::unreachable(), { Answer::Kind::retryAfter } },
        { Reply::refused(), { Answer::Kind::refused } },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.reply.status);
        EXPECT_EQ(OutboxFeedbackCourier::interpret(item.reply), item.answer);
    }
}

TEST(FeedbackUploadPolicy, AddressesArePermittedByPolicy)
{
    using Policy = SkerrowNetworkPolicy;
    const struct {
        const char* url;
        Policy policy;
        bool permitted;
    } cases[] = {
        { "https://uploads.example/s/1?upload_id=7", Policy::automatic, true },
        { "http://uploads.example/s/1", Policy::automatic, false },
        { "https://user:secret@uploads.example/s/1", Policy::automatic, false },
        { "https:///s/1", Policy::automatic, false },
        { "not a url", Policy::automatic, false },
        { "", Policy::automatic, false },
        { "http://127.0.0.1:8080/upload/1?upload_id=7", Policy::loopbackOnly, true },
        { "https://[::1]:8443/upload", Policy::loopbackOnly, true },
        { "https://127.0.0.1/upload", Policy::loopbackOnly, false },
        { "http://localhost:8080/upload", Policy::loopbackOnly, false },
        { "http://127.0.0.1:8080/upload#part", Policy::loopbackOnly, false },
        { "https://uploads.example/s/1", Policy::loopbackOnly, false },
        { "https://uploads.example/s/1", Policy::disabled, false },
        { "http://127.0.0.1:8080/upload", Policy::disabled, false },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.url);
        EXPECT_EQ(URLSessionFeedbackUploader::permits(QUrl(item.url, QUrl::StrictMode), item.policy), item.permitted);
    }
}

TEST(FeedbackUploadPolicy, ARefusedAddressOpensNoConnection)
{
    HTTPTestServer server([](const HTTPTestServer::Request&) { return HTTPTestServer::Reply { 200 }; });
    URLSessionFeedbackUploader production(SkerrowNetworkPolicy::automatic, seconds(120), QProcessEnvironment());
    EXPECT_EQ(production.policy(), SkerrowNetworkPolicy::automatic);
    EXPECT_EQ(put(production, server.url("/upload")), FeedbackUploadReply::refused()) << "http in production";

    URLSessionFeedbackUploader loopback(SkerrowNetworkPolicy::loopbackOnly, seconds(120));
    EXPECT_EQ(put(loopback, QStringLiteral("https://127.0.0.1/upload")), FeedbackUploadReply::refused());

    QProcessEnvironment testRun;
    testRun.insert("TEST_TMPDIR", "/tmp");
    URLSessionFeedbackUploader inTests(SkerrowNetworkPolicy::automatic, seconds(120), testRun);
    EXPECT_EQ(inTests.policy(), SkerrowNetworkPolicy::disabled);
    EXPECT_EQ(put(inTests, server.url("/upload")), FeedbackUploadReply::refused());

    EXPECT_EQ(server.connectionCount(), 0);
}

TEST(FeedbackUploadPolicy, RedirectsAreNotFollowed)
{
    for (const int status : { 301, 302, 308 }) {
        SCOPED_TRACE(status);
        HTTPTestServer server([&](const HTTPTestServer::Request& request) {
            if (!request.path.startsWith("/upload"))
                return HTTPTestServer::Reply { 200 };
            return HTTPTestServer::Reply { status, { { "Location", "/elsewhere" }, { "Range", "bytes=0-9" } } };
        });
        URLSessionFeedbackUploader uploader(SkerrowNetworkPolicy::loopbackOnly, seconds(120));
        const FeedbackUploadReply reply = put(uploader, server.url("/upload?upload_id=3"));
        EXPECT_EQ(reply.kind, FeedbackUploadReply::Kind::answered);
        EXPECT_EQ(reply.status, status);
        EXPECT_EQ(server.requests().size(), 1u);
        if (status == 308)
            EXPECT_EQ(OutboxFeedbackCourier::interpret(reply).committed, 10);
        else
            EXPECT_EQ(OutboxFeedbackCourier::interpret(reply).kind, Answer::Kind::refused);
    }
}

TEST(FeedbackUploadPolicy, ARetryAfterHeaderReachesTheReply)
{
    const struct {
        const char* header;
        std::optional<seconds> after;
    } cases[] = { { " 7 ", seconds(7) }, { "-1", std::nullopt }, { "1.5", std::nullopt } };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.header);
        HTTPTestServer server([&](const HTTPTestServer::Request&) {
            return HTTPTestServer::Reply { 503, { { "Retry-After", item.header } } };
        });
        URLSessionFeedbackUploader uploader(SkerrowNetworkPolicy::loopbackOnly, seconds(120));
        EXPECT_EQ(put(uploader, server.url("/upload")), FeedbackUploadReply::answered(503, std::nullopt, item.after));
    }
}

TEST(FeedbackUploadPolicy, AnAddressNobodyListensOnIsUnreachable)
{
    URLSessionFeedbackUploader uploader(SkerrowNetworkPolicy::loopbackOnly, seconds(120));
    EXPECT_EQ(put(uploader, QStringLiteral("http://127.0.0.1:%1/upload").arg(HTTPTestServer::unusedPort())),
        FeedbackUploadReply::unreachable());
}

TEST(FeedbackLoopbackUpload, TwentyMebibytesTravelAsThreeChunks)
{
    LoopbackCourier harness;
    const QByteArray bytes = pngBytes(twentyMiB);
    HTTPTestServer server([](const HTTPTestServer::Request& request) {
        const std::int64_t last = lastByteOf(request.header("content-range"));
        return last == twentyMiB - 1 ? HTTPTestServer::Reply { 201 } : confirmed(last);
    });
    harness.queue(bytes, server.url("/upload/1?upload_id=9"));
    harness.transport->submitAnswers.push_back(FeedbackTransport::missing());
    ASSERT_TRUE(harness.drain());

    EXPECT_EQ(contentRanges(server),
        (QList<QByteArray> {
            "bytes 0-8388607/20971520", "bytes 8388608-16777215/20971520", "bytes 16777216-20971519/20971520" }));
    QByteArray received;
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.method, "PUT");
        EXPECT_EQ(request.path, "/upload/1?upload_id=9");
        EXPECT_TRUE(request.header("expect").isEmpty());
        received += request.body;
    }
    EXPECT_TRUE(received == bytes) << "the chunks put together are the attachment";
    EXPECT_TRUE(harness.queued().isEmpty());
}

TEST(FeedbackLoopbackUpload, AResumeProbesAndContinuesWhereTheServiceStopped)
{
    LoopbackCourier harness;
    std::atomic<bool> unavailable = true;
    HTTPTestServer server([&](const HTTPTestServer::Request& request) {
        const QByteArray range = request.header("content-range");
        if (unavailable)
            return HTTPTestServer::Reply { 503 };
        if (range.startsWith("bytes */"))
            return confirmed(4194303);
        const std::int64_t last = lastByteOf(range);
        return last == twentyMiB - 1 ? HTTPTestServer::Reply { 200 } : confirmed(last);
    });
    harness.queue(pngBytes(twentyMiB), server.url("/upload/2"));
    ASSERT_TRUE(harness.drain());
    EXPECT_EQ(harness.queued().size(), 1) << "kept for a retry";

    unavailable = false;
    harness.transport->submitAnswers.push_back(FeedbackTransport::missing());
    ASSERT_TRUE(harness.drain());
    EXPECT_EQ(contentRanges(server),
        (QList<QByteArray> { "bytes 0-8388607/20971520", "bytes */20971520", "bytes 4194304-12582911/20971520",
            "bytes 12582912-20971519/20971520" }));
    EXPECT_TRUE(harness.queued().isEmpty());
}

TEST(FeedbackLoopbackUpload, AChunkWithoutProgressIsRetriedWithTheConfirmedCountKept)
{
    for (const char* range : { "bytes=0-", "" }) {
        SCOPED_TRACE(range);
        LoopbackCourier harness;
        HTTPTestServer server([&](const HTTPTestServer::Request&) {
            HTTPTestServer::Reply reply { 308 };
            if (*range)
                reply.headers.append(std::pair<QByteArray, QByteArray>("Range", range));
            return reply;
        });
        harness.queue(pngBytes(1000), server.url("/upload/3"));
        ASSERT_TRUE(harness.drain());
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(harness.queued().size(), 1);
        EXPECT_EQ(harness.uploads(1).attachments[0].committed, 0);
        EXPECT_EQ(harness.inspect().backoff.attempt, 1);
    }
}
