// Feedback over the wire: the facade with its own Connect transport and uploader delivers a report
// to the loopback ingest peer, and the peer answers the upload and submit steps as the service
// does, so that tests of the whole application can rely on what it records.
#include "ConnectClient.h"
#include "CRC32C.h"
#include "FacadeEventLoopWaits.h"
#include "FeedbackOutbox.h"
#include "FeedbackTestFiles.h"
#include "IngestMessages.h"
#include "Skerrow.h"
#include "SkerrowConfiguration.h"
#include "SkerrowIngestPeer.h"
#include "SkerrowLoopbackGuard.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace SkerrowKit;
namespace v1 = skerrow::v1;

namespace {

// Runs the whole buffer through one CRC-32C update from the initial value and then finalises it.
// The checksum declared at start and the one flipped in the submit test both come from here, so
// they agree with the bytes that are later uploaded.
std::uint32_t crc32c(const QByteArray& bytes)
{
    return CRC32C::finish(CRC32C::update(CRC32C::initial, bytes.constData(), std::size_t(bytes.size())));
}

// Calls on the peer as the transport makes them, one at a time.
class PeerClient {
public:
    // Both clients use default options. The Connect client is pointed at the peer's host, while
    // `put` sends to whatever full upload address the peer handed out.
    explicit PeerClient(const SkerrowIngestPeer& peer)
        : m_connect(peer.host(), ConnectClientOptions {})
        , m_http(HTTPKit::HTTPClientOptions {})
    {
    }

    // The method name is appended to the IngestService path. The default header map carries a key,
    // and passing an empty map sends the call without one, which the refusal cases rely on.
    template <typename Response>
    ConnectResponse<Response> call(const char* method, const google::protobuf::Message& request,
        HTTPKit::HeaderMap headers = { { "x-skerrow-key", { "key" } } }) const
    {
        return m_connect.unary<Response>(
            QStringLiteral("/skerrow.v1.IngestService/") + QLatin1String(method), request, headers);
    }

    HTTPKit::HTTPResponse put(const QString& url, const QString& contentRange, const QByteArray& body) const
    {
        const HTTPKit::HTTPResult result
            = m_http.send({ url, body, { { "content-range", { contentRange } } }, QStringLiteral("PUT") });
        // A failed send leaves no HTTPResponse in the variant. A default-constructed response is
        // returned instead, so every case still compares a status and a header.
        const auto* response = std::get_if<HTTPKit::HTTPResponse>(&result);
        return response ? *response : HTTPKit::HTTPResponse {};
    }

private:
    ConnectClient m_connect;
    HTTPKit::HTTPClient m_http;
};

// Declares one attachment named "image" whose size and CRC-32C come from `attachment`. The peer is
// therefore told to expect exactly those bytes and no others.
v1::Feedback feedbackWith(const QByteArray& attachment)
{
    v1::Feedback feedback;
    feedback.set_event_id("0190a3c4-0000-7000-8000-000000000001");
    v1::FeedbackAttachment* declared = feedback.add_attachments();
    declared->set_name("image");
    declared->set_content_type("image/png");
    declared->set_size(attachment.size());
    declared->set_crc32c(crc32c(attachment));
    return feedback;
}

// Starts a report of one attachment holding `bytes`; the address its upload goes to.
QString startedUpload(const PeerClient& client, const QByteArray& bytes, v1::StartFeedbackRequest& start)
{
    *start.mutable_feedback() = feedbackWith(bytes);
    // `start` keeps the feedback it was given, so a later submit can copy the same report. Any
    // answer without a decoded message, or with more or fewer than one upload, gives an empty
    // string, and callers assert against that.
    const auto started = client.call<v1::StartFeedbackResponse>("StartFeedback", start);
    if (!started.message() || started.message()->uploads_size() != 1)
        return {};
    return QString::fromStdString(started.message()->uploads(0).upload_url());
}

// Builds a menu-sourced report with a fixed message and one PNG attachment, written as p.png under
// `folder`. Both facade tests in this file send it.
SkerrowFeedback menuReport(const QString& folder, const QByteArray& photo)
{
    SkerrowFeedback feedback;
    feedback.message = "The cut-out misses the handle";
    feedback.source = SkerrowFeedback::Source::menu;
    feedback.attachments = { SkerrowFeedback::Attachment(
        "image", "image/png", QUrl::fromLocalFile(FeedbackTestFiles::write(folder, "p.png", photo))) };
    return feedback;
}

// The same device description is set on every configuration launched here, in place of whatever
// the machine reports.
const DeviceInfo device { "6.1.0", "x86_64", "en_US", 0, 0, 1.0, 0, "16gb" };

} // namespace

TEST(IngestPeerDelivery, AReportFromTheMenuReachesThePeerInPiecesAndWhole)
{
    // `heard` collects every record the peer reports. The mutex guards it because the peer's
    // callback and the test's final read both touch it.
    std::vector<QJsonObject> heard;
    std::mutex heardLock;
    SkerrowIngestPeer peer([&](const QJsonObject& record) {
        std::lock_guard lock(heardLock);
        heard.push_back(record);
    });
    QTemporaryDir root;
    QByteArray photo = FeedbackTestFiles::generated(600'000);
    // Replaces the first eight generated bytes with those of `png(8)`. The total stays 600 000
    // bytes.
    photo.replace(0, 8, FeedbackTestFiles::png(8));
    const SkerrowFeedback feedback = menuReport(root.path(), photo);

    SkerrowConfiguration configuration;
    configuration.appID = "corvia";
    configuration.host = peer.host();
    configuration.advertisingHost = peer.host();
    configuration.writeKey = [] { return QStringLiteral("test-key"); };
    configuration.directory = root.filePath("diagnostics");
    configuration.installCrashHandlers = false;
    configuration.networkPolicy = SkerrowNetworkPolicy::loopbackOnly;
    // 262144 bytes is 256 KiB. The death test of the facade shows that only positive multiples of
    // this size are accepted.
    configuration.feedbackChunkBytes = 262144;
    configuration.device = device;
    const std::shared_ptr<Skerrow> skerrow = Skerrow::launch(configuration, false);

    QFuture<QString> submitted = skerrow->submitFeedback(feedback, false);
    ASSERT_TRUE(becomes([&] { return submitted.isFinished(); }));
    const QString outbox = QDir(configuration.directory).filePath("feedback");
    // A finished future alone is not enough. The test also waits for the feedback outbox to hold
    // no entries before it reads what the peer recorded.
    ASSERT_TRUE(becomes([&] { return FeedbackOutbox { outbox }.entries().empty(); })) << "still queued";

    ASSERT_EQ(peer.startedFeedback().size(), 1u);
    ASSERT_EQ(peer.submittedFeedback().size(), 1u);
    const v1::Feedback sent = peer.submittedFeedback()[0].feedback();
    EXPECT_EQ(peer.submittedFeedback()[0].client().platform(), v1::PLATFORM_LINUX);
    EXPECT_EQ(QString::fromStdString(sent.event_id()), submitted.result());
    EXPECT_EQ(sent.source(), v1::FEEDBACK_SOURCE_MENU);
    EXPECT_EQ(sent.message(), "The cut-out misses the handle");
    ASSERT_EQ(sent.attachments_size(), 1);
    EXPECT_EQ(sent.attachments(0).name(), "image");

    // Three pieces of at most 256 KiB, each taken where the last ended; the last completes it.
    const std::vector<SkerrowIngestPeer::Put> puts = peer.puts();
    // 600 000 bytes in 262 144-byte chunks gives three pieces: 0-262143, 262144-524287 and
    // 524288-599999, the last holding 75 712 bytes. The first two are answered 308 because the
    // upload is still incomplete, and the third is answered 201.
    ASSERT_EQ(puts.size(), 3u);
    EXPECT_EQ(puts[0].contentRange, "bytes 0-262143/600000");
    EXPECT_EQ(puts[2].contentRange, "bytes 524288-599999/600000");
    EXPECT_EQ(
        (std::vector<int> { puts[0].status, puts[1].status, puts[2].status }), (std::vector<int> { 308, 308, 201 }));
    // The peer joined the three pieces back into the same 600 000 bytes as the photo.
    EXPECT_TRUE(peer.uploaded(puts[0].path) == photo);

    // The order of the wire: the start, the pieces, then the submit, which found nothing missing.
    std::vector<QString> feedbackCalls;
    // `peer.calls()` also lists the facade's other calls. Only the three feedback steps are kept,
    // so the order check covers just them.
    for (const QString& call : peer.calls())
        if (call == u"StartFeedback" || call == u"PUT" || call == u"SubmitFeedback")
            feedbackCalls.push_back(call);
    EXPECT_EQ(feedbackCalls, (std::vector<QString> { "StartFeedback", "PUT", "PUT", "PUT", "SubmitFeedback" }));
    // The lock is taken before `heard` is read, because the peer is still alive and its callback
    // could append.
    std::lock_guard lock(heardLock);
    const auto submit = std::find_if(
        heard.begin(), heard.end(), [](const QJsonObject& record) { return record["call"] == "SubmitFeedback"; });
    ASSERT_NE(submit, heard.end());
    // The peer's record of the submit carries the attachments it found incomplete. The list is
    // empty here because all three pieces arrived before the submit.
    EXPECT_EQ(submit->value("missing").toArray().size(), 0);
    const QJsonObject described = submit->value("request").toObject().value("feedback").toObject();
    EXPECT_EQ(described.value("source").toString(), "FEEDBACK_SOURCE_MENU");

    QFuture<void> stopped = skerrow->shutdown();
    EXPECT_TRUE(becomes([&] { return stopped.isFinished(); }));
}

// What the application launches in test-run mode must reach the service it is pointed at; its
// advertising address, too, stays on this machine so that the loopback-only transport sends.
TEST(IngestPeerDelivery, ATestRunDeliversToTheLoopbackServiceItIsGiven)
{
    // Here the configuration comes from SkerrowApp::configuration, which reads the peer's URL and
    // a fresh run id from the environment, and no host is set by hand. The report counts as
    // delivered only if the peer received exactly one submit.
    SkerrowIngestPeer peer;
    QTemporaryDir root;
    QProcessEnvironment environment;
    environment.insert("SKERROW_TEST_URL", peer.host().toString());
    environment.insert("SKERROW_TEST_RUN_ID", QUuid::createUuid().toString(QUuid::WithoutBraces));
    std::optional<SkerrowConfiguration> configuration = SkerrowApp::configuration(
        "corvia", {}, SkerrowDistribution::direct, SkerrowApp::buildInformation(), environment, false, root.path());
    ASSERT_TRUE(configuration);
    configuration->device = device;
    const std::shared_ptr<Skerrow> skerrow = Skerrow::launch(*configuration, false);
    const QString folder = configuration->directory;

    QFuture<QString> submitted = skerrow->submitFeedback(menuReport(root.path(), FeedbackTestFiles::png(5000)), false);
    ASSERT_TRUE(becomes([&] { return submitted.isFinished(); }));
    ASSERT_TRUE(becomes([&] { return FeedbackOutbox { QDir(folder).filePath("feedback") }.entries().empty(); }))
        << "still queued";
    ASSERT_EQ(peer.submittedFeedback().size(), 1u) << "the report went elsewhere or was given up";
    EXPECT_EQ(QString::fromStdString(peer.submittedFeedback()[0].feedback().event_id()), submitted.result());

    QFuture<void> stopped = skerrow->shutdown();
    EXPECT_TRUE(becomes([&] { return stopped.isFinished(); }));
    // The folder is the one the configuration chose, not `root`, so it is removed explicitly once
    // the instance has stopped.
    QDir(folder).removeRecursively();
}

TEST(IngestPeerDelivery, AnUploadIsTakenOnlyWhereItsHeldBytesEnd)
{
    SkerrowIngestPeer peer;
    const PeerClient client(peer);
    const QByteArray bytes = FeedbackTestFiles::png(10);
    v1::StartFeedbackRequest start;
    const QString url = startedUpload(client, bytes, start);
    ASSERT_FALSE(url.isEmpty()) << "no one upload address";
    // The upload address must pass the loopback check, or a loopback-only transport would refuse
    // to send there.
    EXPECT_TRUE(SkerrowNetworkPolicy::permitsLoopback(QUrl(url))) << url.toStdString();

    struct Case {
        const char* what;
        QString contentRange;
        QByteArray body;
        int status;
        std::optional<QString> range;
    };
    // Against a 10-byte upload, the peer keeps only a contiguous prefix. A probe before anything
    // is held gives 308 with no Range header. 0-3 is then held. A piece starting at 6, past the
    // gap, and a 4-9 range with only three bytes both leave "bytes=0-3". A different total is a
    // 400. The full 4-9 completes the upload with 201, after which a probe also answers 201.
    const Case cases[] {
        { "a probe before anything is held", "bytes */10", {}, 308, std::nullopt },
        { "the first piece", "bytes 0-3/10", bytes.mid(0, 4), 308, "bytes=0-3" },
        { "a piece past a gap", "bytes 6-9/10", bytes.mid(6), 308, "bytes=0-3" },
        { "a piece shorter than its range", "bytes 4-9/10", bytes.mid(4, 3), 308, "bytes=0-3" },
        { "another total", "bytes 4-9/11", bytes.mid(4), 400, std::nullopt },
        { "the rest", "bytes 4-9/10", bytes.mid(4), 201, std::nullopt },
        { "a probe once whole", "bytes */10", {}, 201, std::nullopt },
    };
    for (const Case& c : cases) {
        const HTTPKit::HTTPResponse answer = client.put(url, c.contentRange, c.body);
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_EQ(answer.header(u"range"), c.range) << c.what;
    }
    // After the table, the bytes held for the upload path equal the original ten.
    EXPECT_TRUE(peer.uploaded(QUrl(url).path().toLatin1()) == bytes);
    // An upload path the peer never issued is answered 404.
    EXPECT_EQ(client.put(peer.host().toString() + "/upload/99", "bytes 0-0/1", "x").status, 404);
}

TEST(IngestPeerDelivery, SubmitListsEveryAttachmentNotHeldWhole)
{
    SkerrowIngestPeer peer;
    const PeerClient client(peer);
    const QByteArray bytes = FeedbackTestFiles::png(10);
    v1::StartFeedbackRequest start;
    const QString url = startedUpload(client, bytes, start);
    ASSERT_FALSE(url.isEmpty()) << "no one upload address";

    v1::SubmitFeedbackRequest submit;
    *submit.mutable_feedback() = start.feedback();
    // Returns the attachment indices the submit answer lists as missing. If no message was decoded
    // it returns {-1}, so a failed call cannot pass as an empty list.
    const auto missing = [&](const v1::SubmitFeedbackRequest& request) {
        const auto answer = client.call<v1::SubmitFeedbackResponse>("SubmitFeedback", request);
        return answer.message()
            ? std::vector<int>(answer.message()->missing().begin(), answer.message()->missing().end())
            : std::vector<int> { -1 };
    };
    EXPECT_EQ(missing(submit), std::vector<int> { 0 }) << "nothing uploaded";
    // Five of ten bytes arrive, and attachment 0 is still listed.
    client.put(url, "bytes 0-4/10", bytes.left(5));
    EXPECT_EQ(missing(submit), std::vector<int> { 0 }) << "half uploaded";
    client.put(url, "bytes 5-9/10", bytes.mid(5));
    EXPECT_EQ(missing(submit), std::vector<int> {}) << "whole";
    v1::SubmitFeedbackRequest otherChecksum = submit;
    // Flipping the lowest checksum bit keeps the size right but makes the stored bytes disagree
    // with the declared CRC-32C.
    otherChecksum.mutable_feedback()->mutable_attachments(0)->set_crc32c(crc32c(bytes) ^ 1);
    EXPECT_EQ(missing(otherChecksum), std::vector<int> { 0 }) << "bytes that do not match the checksum";
    v1::SubmitFeedbackRequest unknown = submit;
    // This event id differs from the one started, so the peer holds no upload for it.
    unknown.mutable_feedback()->set_event_id("0190a3c4-0000-7000-8000-000000000002");
    EXPECT_EQ(missing(unknown), std::vector<int> { 0 }) << "a report that was never started";
}

TEST(IngestPeerDelivery, ACallTheServiceWouldRefuseGetsTheProtocolsError)
{
    SkerrowIngestPeer peer;
    const PeerClient client(peer);
    const v1::GetConfigRequest request;
    struct Case {
        const char* what;
        const char* method;
        HTTPKit::HeaderMap headers;
        ConnectCode code;
    };
    // The default key header gives ok. An empty header map gives unauthenticated. An unknown
    // method name gives unimplemented, even though it carries the key.
    const Case cases[] {
        { "a call with its key", "GetConfig", { { "x-skerrow-key", { "key" } } }, ConnectCode::ok },
        { "a call without a key", "GetConfig", {}, ConnectCode::unauthenticated },
        { "a method the service lacks", "Forget", { { "x-skerrow-key", { "key" } } }, ConnectCode::unimplemented },
    };
    for (const Case& c : cases)
        EXPECT_EQ(client.call<v1::GetConfigResponse>(c.method, request, c.headers).code, c.code) << c.what;

    // A body that is no message of the method's type.
    const ConnectClient raw(peer.host(), ConnectClientOptions {});
    EXPECT_EQ(raw.unary(QStringLiteral("/skerrow.v1.IngestService/StartFeedback"), QByteArray("\xff\xff\xff", 3),
                     { { "x-skerrow-key", { "key" } } })
                  .code,
        ConnectCode::invalidArgument);
}
