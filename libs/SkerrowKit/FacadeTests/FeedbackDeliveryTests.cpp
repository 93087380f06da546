// Feedback end to end: the facade's submitFeedback stores a report, and the service's own courier
// and uploader deliver it to an upload service written apart from ours (Python's http.server),
// which reassembles the chunks. The bytes it holds must carry the checksums the report declares.
#include "FacadeEventLoopWaits.h"
#include "FeedbackCourierTestSupport.h"
#include "HTTPTestServer.h"
#include "ProtocRunner.h"
#include "Skerrow.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace SkerrowKit;

namespace {

// The Python upload service script, which both serves chunked uploads into a folder and prints a
// file's CRC.
const QString uploadServer = QStringLiteral(CORVIA_TEST_FIXTURES "/resumable_upload_server.py");

// The system's Python, which carries crcmod; a Python of the user's own may not.
QString python()
{
    // Prefers the system interpreter by absolute path and falls back to whatever python3 is first
    // on PATH.
    return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

class UploadService {
public:
    // The service prints its port as its first line. If nothing arrives within the hang ceiling,
    // the port stays 0 and the test's assertion reports it.
    explicit UploadService(const QString& folder)
    {
        m_process.start(python(), { uploadServer, "serve", folder });
        if (m_process.waitForReadyRead(HTTPKit::testHangCeilingMilliseconds))
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~UploadService()
    {
        // Killing and waiting keeps the server process from outliving the test that started it.
        m_process.kill();
        m_process.waitForFinished();
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

// Runs the script's "crc" mode on a received file and returns its printed value, which is compared
// with the crc32c numbers the report declares.
QString crcmod(const QString& file)
{
    QProcess process;
    process.start(python(), { uploadServer, "crc", file });
    EXPECT_TRUE(process.waitForFinished(HTTPKit::testHangCeilingMilliseconds));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput().trimmed());
}

} // namespace

TEST(FeedbackDelivery, APhotoAndAMovieReachAnIndependentUploadServiceIntact)
{
    QTemporaryDir root;
    const QString received = root.filePath("received");
    QDir().mkpath(received);
    UploadService service(received);
    ASSERT_GT(service.port(), 0) << "the upload service did not start";

    // Larger than the 262144-byte chunk: 700001 bytes take three chunks (262144 + 262144 +
    // 175713), while the movie takes at least two.
    QByteArray photo = FeedbackTestFiles::generated(700'001);
    photo.replace(0, 8, FeedbackTestFiles::png(8));
    const QByteArray movie = FeedbackTestFiles::ftyp("qt  ") + FeedbackTestFiles::generated(300'000);
    const QString files = root.filePath("files");
    QDir().mkpath(files);
    SkerrowFeedback feedback;
    feedback.message = "The export button does nothing";
    feedback.source = SkerrowFeedback::Source::menu;
    feedback.attachments = {
        SkerrowFeedback::Attachment(
            "image", "image/png", QUrl::fromLocalFile(FeedbackTestFiles::write(files, "p.png", photo))),
        SkerrowFeedback::Attachment(
            "video", "video/quicktime", QUrl::fromLocalFile(FeedbackTestFiles::write(files, "m.mov", movie))),
    };

    auto transport = std::make_shared<FeedbackTransport>();
    const QString base = QStringLiteral("http://127.0.0.1:%1/upload/").arg(service.port());
    // A single start answer gives both upload addresses in attachment order. The photo's address
    // already carries a query string and the movie's has none.
    transport->startAnswers.push_back(FeedbackTransport::uploads(
        { (base + "photo?upload_id=1").toUtf8().constData(), (base + "movie").toUtf8().constData() }));
    transport->submitAnswers.push_back(FeedbackTransport::missing());

    SkerrowConfiguration configuration;
    configuration.appID = "corvia";
    configuration.directory = root.filePath("diagnostics");
    configuration.installCrashHandlers = false;
    configuration.transport = transport;
    configuration.networkPolicy = SkerrowNetworkPolicy::loopbackOnly;
    // The small chunk size is what forces both files to be split across several requests.
    configuration.feedbackChunkBytes = 262144;
    configuration.device = DeviceInfo { "6.1.0", "x86_64", "en_US", 0, 0, 1.0, 0, "16gb" };
    const std::shared_ptr<Skerrow> skerrow = Skerrow::launch(configuration, true);

    QFuture<QString> submitted = skerrow->submitFeedback(feedback, true);
    ASSERT_TRUE(becomes([&] { return submitted.isFinished(); }));
    const QString id = submitted.result();
    const QString outbox = QDir(configuration.directory).filePath("feedback");
    // Delivery is complete once the outbox folder holds no entries, meaning the courier finished
    // and removed the report.
    ASSERT_TRUE(becomes([&] { return FeedbackOutbox { outbox }.entries().empty(); })) << "still queued";

    // Exactly one start and one submit show that both attachments went in a single report,
    // identified by the id the submission returned.
    ASSERT_EQ(transport->started.size(), 1u);
    ASSERT_EQ(transport->submitted.size(), 1u);
    EXPECT_EQ(QString::fromStdString(transport->submitted[0].feedback().event_id()), id);
    const QByteArray decoded = runProtoc("decode", "skerrow.v1.SubmitFeedbackRequest", "skerrow/v1/feedback.proto",
        QByteArray::fromStdString(transport->submitted[0].SerializeAsString()));
    QStringList declared;
    // Collects the declared checksums in the order protoc's text decoding lists them, which is
    // expected to be photo then movie.
    for (const auto& match : QRegularExpression(R"(crc32c: (\d+))").globalMatch(QString::fromUtf8(decoded)))
        declared.append(match.captured(1));
    EXPECT_EQ(
        declared, (QStringList { crcmod(QDir(received).filePath("photo")), crcmod(QDir(received).filePath("movie")) }));
    // Beyond the checksums, the reassembled files must equal the original bytes exactly.
    EXPECT_TRUE(Platform::testing::readFile(QDir(received).filePath("photo")) == photo);
    EXPECT_TRUE(Platform::testing::readFile(QDir(received).filePath("movie")) == movie);

    QFuture<void> stopped = skerrow->shutdown();
    EXPECT_TRUE(becomes([&] { return stopped.isFinished(); }));
}

TEST(FeedbackDelivery, AReportThatCannotBeSavedFailsTheSubmissionAndTracksNothing)
{
    QTemporaryDir root;
    SkerrowConfiguration configuration;
    configuration.appID = "corvia";
    configuration.directory = root.filePath("diagnostics");
    configuration.installCrashHandlers = false;
    configuration.transport = std::make_shared<FeedbackTransport>();
    configuration.device = DeviceInfo { "6.1.0", "x86_64", "en_US", 0, 0, 1.0, 0, "16gb" };
    SkerrowServices services;
    // With the service loop off, commands stay in the channel, where the test can read them
    // itself.
    services.runLoop = false;
    const std::shared_ptr<Skerrow> skerrow = Skerrow::launch(configuration, true, services);
    // A file where the outbox's folder belongs: nothing can be staged.
    QDir().mkpath(configuration.directory);
    // A plain file where the outbox folder should go means the report cannot be staged.
    Platform::testing::writeFile(QDir(configuration.directory).filePath("feedback"), "in the way");
    // Drains the commands left from launch, so the later check sees only those caused by the
    // submission.
    while (skerrow->channel()->tryNext()) { }

    const QString file = FeedbackTestFiles::write(root.path(), "p.png", FeedbackTestFiles::png(100));
    SkerrowFeedback feedback;
    feedback.message = "Crops are off";
    feedback.attachments = { SkerrowFeedback::Attachment("image", "image/png", QUrl::fromLocalFile(file)) };
    QFuture<QString> submitted = skerrow->submitFeedback(feedback, true);
    ASSERT_TRUE(becomes([&] { return submitted.isFinished(); }));
    // The failure surfaces when the future is waited on, and it must classify as `saveFailed`.
    EXPECT_EQ(FeedbackTestFiles::problemOf([&] { submitted.waitForFinished(); }), SkerrowFeedback::Problem::saveFailed);
    while (auto pending = skerrow->channel()->tryNext())
        EXPECT_EQ(pending->command.as<Command::Track>(), nullptr) << "nothing is tracked after a failed save";

    QFuture<void> stopped = skerrow->shutdown();
    EXPECT_TRUE(becomes([&] {
        // The channel keeps being emptied while waiting, because no loop is running to take
        // commands off it.
        while (skerrow->channel()->tryNext()) { }
        return stopped.isFinished();
    }));
}
