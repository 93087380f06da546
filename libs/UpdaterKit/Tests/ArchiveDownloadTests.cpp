// Downloading an archive into its file: resuming or starting over after a dropped connection,
// giving up on a server that never gets further, and the file's privacy and size checks.
#include "ArchiveDownload.h"
#include "Ed25519SigningKey.h"

#include "HTTPTestServer.h"
#include "TestFiles.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>

using namespace UpdaterKit;
using HTTPKit::HTTPTestServer;

namespace {

// Returns 700,000 bytes that follow a fixed but varied pattern. A resumed download that skips,
// repeats or reorders a stretch of them then no longer compares equal.
QByteArray archiveBytes()
{
    QByteArray bytes(700'000, '\0');
    // i becomes a 64-bit signed value before the multiply, and the char cast keeps only the low 8
    // bits of the shifted product. Each byte is therefore bits 24 to 31 of i times the constant.
    // For example, i = 1 gives 158.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 2654435761u) >> 24);
    return bytes;
}

// Timeout is the shared hang ceiling, so a stuck transfer fails the test instead of hanging it.
// Proxies are off so requests reach the local test server directly.
HTTPKit::HTTPClient loopbackClient()
{
    HTTPKit::HTTPClientOptions options;
    options.timeout = HTTPKit::testHangCeiling;
    options.useProxies = false;
    return HTTPKit::HTTPClient(options);
}

// How a server answers a request for the rest of the file.
enum class Resume { honoursRange, sendsWholeFile, sendsAnotherPart };

// Serves the archive; the first `drops` answers stop halfway through their body.
struct ArchiveServer {
    // The lambda captures this. archive and drops are declared before server, so both are
    // initialised before the server is built and can call answer.
    ArchiveServer(Resume resume, int drops)
        : drops(drops)
        , server([this, resume](const HTTPTestServer::Request& request) { return answer(request, resume); })
    {
    }

    HTTPTestServer::Reply answer(const HTTPTestServer::Request& request, Resume resume)
    {
        // The default answer is the whole archive with status 200 and an ETag, which the client
        // sends back in If-Range when it resumes.
        HTTPTestServer::Reply reply { 200, { { "ETag", "\"v7\"" } }, archive };
        const QByteArray range = request.header("range");
        if (range.startsWith("bytes=") && resume != Resume::sendsWholeFile) {
            // mid(6).chopped(1) strips "bytes=" and the trailing "-", so "bytes=350000-" yields
            // 350000. sendsAnotherPart always starts at 0 but still claims a 206, so the client
            // gets bytes from the start instead of from where it stopped.
            const qsizetype first = resume == Resume::honoursRange ? range.mid(6).chopped(1).toLongLong() : 0;
            reply = { 206,
                { { "ETag", "\"v7\"" },
                    { "Content-Range",
                        "bytes " + QByteArray::number(first) + "-" + QByteArray::number(archive.size() - 1) + "/"
                            + QByteArray::number(archive.size()) } },
                archive.mid(first) };
        }
        // fetch_sub returns the value before the decrement. With drops = 1, only the first answer
        // is cut after half its body (350,000 of 700,000 bytes), and later answers go through
        // whole.
        if (drops.fetch_sub(1) > 0)
            reply.bodyBytesBeforeDrop = reply.body.size() / 2;
        return reply;
    }

    const QByteArray archive = archiveBytes();
    std::atomic<int> drops;
    HTTPTestServer server;
};

class ArchiveDownloadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString path() const { return folder.filePath("Corvia.download"); }

    // Downloads from `server` with short waits between attempts, recording the progress.
    void download(ArchiveServer& server, std::int64_t announced, ArchiveDownload::Options options = {})
    {
        // This overrides any caller's retryDelay so that retries do not slow the tests.
        options.retryDelay = std::chrono::milliseconds(1);
        ArchiveDownload::download(
            loopbackClient(), QUrl(server.server.url("/Corvia-20.tar.gz")), path(), announced,
            [&](std::int64_t received, std::int64_t expected) {
                progress.append({ received, expected });
            },
            {}, options);
    }

    QTemporaryDir folder;
    QList<std::pair<std::int64_t, std::int64_t>> progress;
};

} // namespace

TEST_F(ArchiveDownloadTest, ADroppedConnectionIsResumedOrStartedOverCleanly)
{
    struct Case {
        const char* label;
        Resume resume;
        std::int64_t announced;
    };
    // announced 0 leaves the length to be learned from the server's answers.
    const Case cases[] = {
        { "resumed where it dropped", Resume::honoursRange, 700'000 },
        { "resumed, size from the server", Resume::honoursRange, 0 },
        { "the server sends the whole file again", Resume::sendsWholeFile, 700'000 },
        { "the server sends another part", Resume::sendsAnotherPart, 700'000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        progress.clear();
        ArchiveServer server(c.resume, 1);
        download(server, c.announced);
        EXPECT_TRUE(Platform::testing::readFile(path()) == server.archive);
        // Masking out the owner's read and write bits must leave nothing, so no group, other or
        // execute bit may be set on the file.
        EXPECT_EQ(QFileInfo(path()).permissions()
                & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
            QFile::Permissions());
        ASSERT_FALSE(progress.isEmpty());
        // Even with announced 0, the last report must give the full 700,000 as both received and
        // expected.
        EXPECT_EQ(progress.last(), std::make_pair(std::int64_t(700'000), std::int64_t(700'000)));

        const auto requests = server.server.requests();
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests[0].header("range"), "");
        // The first answer was cut at 350,000 bytes, so the retry asks for the rest from there.
        // This holds even when the server then ignores the range or sends another part.
        EXPECT_EQ(requests[1].header("range"), "bytes=350000-");
        EXPECT_EQ(requests[1].header("if-range"), "\"v7\"");
    }
}

TEST_F(ArchiveDownloadTest, DownloadsThatCannotSucceedFailWithADownloadError)
{
    // Yields the code of the UpdaterError that download throws, or nullopt if it returns normally.
    const auto failureCode = [&](ArchiveServer& server, std::int64_t announced) -> std::optional<int> {
        try {
            download(server, announced, { .fruitlessAttempts = 3 });
        } catch (const UpdaterError& error) {
            return error.code();
        }
        return std::nullopt;
    };
    // A server that drops at the same place every time and ignores ranges: the first attempt and
    // three that get no further.
    ArchiveServer dropping(Resume::sendsWholeFile, 1000);
    // With 1000 drops and ranges ignored, every answer stops at 350,000 bytes. Three attempts that
    // get no further than the first make four requests in all.
    EXPECT_EQ(failureCode(dropping, 700'000), UpdaterError::downloadFailedCode);
    EXPECT_EQ(dropping.server.requests().size(), 4u);

    // More bytes than the feed announced, or fewer in a finished answer: never asked again.
    ArchiveServer complete(Resume::honoursRange, 0);
    // 700,000 bytes arrive where 600,000 were announced. Below, an intact 700,000-byte answer
    // falls short of the 800,000 announced.
    EXPECT_EQ(failureCode(complete, 600'000), UpdaterError::downloadFailedCode);
    EXPECT_EQ(failureCode(complete, 800'000), UpdaterError::downloadFailedCode);
    // One request per call shows that neither size mismatch is retried.
    EXPECT_EQ(complete.server.requests().size(), 2u);
}

TEST_F(ArchiveDownloadTest, TheSignatureIsCheckedFromTheFile)
{
    ArchiveServer server(Resume::honoursRange, 1);
    download(server, 0);
    const Ed25519SigningKey key = Ed25519SigningKey::generate();
    const QString signature = QString::fromLatin1(key.sign(server.archive).toBase64());
    // nullopt means the signature over the downloaded file was accepted.
    EXPECT_EQ(ArchiveDownload::verify(path(), signature, key.publicKey()), std::nullopt);

    const auto refused = [](const std::optional<UpdaterError>& error) {
        return error && error->code() == UpdaterError::archiveSignatureCode;
    };
    EXPECT_TRUE(refused(ArchiveDownload::verify(path(), signature, Ed25519SigningKey::generate().publicKey())));
    EXPECT_TRUE(refused(ArchiveDownload::verify(path(), "not base64", key.publicKey())));
    EXPECT_TRUE(refused(ArchiveDownload::verify(folder.filePath("missing"), signature, key.publicKey())));
    QByteArray changed = server.archive;
    // Flipping the lowest bit of one byte is enough to make the same signature fail.
    changed[123'456] = char(changed[123'456] ^ 1);
    Platform::testing::writeFile(path(), changed);
    EXPECT_TRUE(refused(ArchiveDownload::verify(path(), signature, key.publicKey())));
}
