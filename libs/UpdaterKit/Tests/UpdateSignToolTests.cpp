/*
 * Runs the signing tool as a separate process and checks four things: the owner-only Ed25519 key
 * it makes and the public key it prints, the signature it appends to a feed, the enclosure
 * attributes it prints for an archive, and how it refuses bad keys, unreadable files and short
 * argument lists. SetUp generates a fresh key in a new temporary folder for every test. Each
 * result is then judged by openssl, a Python script, xmllint or FeedSignature rather than by the
 * tool's own output alone.
 */
#include "FeedSignature.h"

#include "UpdaterTestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace UpdaterKit;
using UpdaterTestSupport::fixturePath;
using UpdaterTestSupport::run;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// non-empty content.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE returns only from this void helper on failure; the failure is recorded, but the
// calling test keeps running.
void write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

// The tool's keys and signatures are judged by OpenSSL's command line and by Python, never by
// the code that made them alone.
class UpdateSignToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tool writes the private key to keyPath and prints the Base64 public key on standard
        // output; trimming drops the trailing newline.
        const auto made = run(UPDATERKIT_SIGN_TOOL, { "generate-key", keyPath });
        ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();
        publicKey = QString::fromLatin1(made.output.trimmed());
    }

    QTemporaryDir folder;
    QString keyPath = folder.filePath("release-key.pem");
    QString publicKey;
};

TEST_F(UpdateSignToolTest, generatesAPrivateKeyOnlyItsOwnerReadsAndPrintsItsPublicKey)
{
    // OpenSSL reads the key and derives the same public key from it.
    const auto der = run("openssl", { "pkey", "-in", keyPath, "-pubout", "-outform", "DER" });
    ASSERT_EQ(der.exitCode, 0) << der.errors.toStdString();
    // An Ed25519 public key in DER SubjectPublicKeyInfo form ends with the 32 raw key bytes, so
    // their Base64 must equal what the tool printed.
    EXPECT_EQ(der.output.right(32).toBase64(), publicKey.toLatin1());
    EXPECT_EQ(QFile::permissions(keyPath) & 0x0077, 0); // nothing for group or others

    // An existing key is never replaced.
    const QByteArray key = contents(keyPath);
    const auto again = run(UPDATERKIT_SIGN_TOOL, { "generate-key", keyPath });
    // Exit code 1 marks a refused operation, distinct from the 2 that refusesWhatItCannotUse
    // expects for usage errors.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.errors.contains("exists already")) << again.errors.toStdString();
    EXPECT_EQ(contents(keyPath), key);
}

TEST_F(UpdateSignToolTest, signedFeedVerifiesHereAndInPython)
{
    const QString feedPath = folder.filePath("appcast-stable.xml");
    const QByteArray feed = UpdaterTestSupport::readFixture("feed.xml");
    write(feedPath, feed);
    const auto signedRun = run(UPDATERKIT_SIGN_TOOL, { "sign-feed", keyPath, feedPath });
    ASSERT_EQ(signedRun.exitCode, 0) << signedRun.errors.toStdString();

    const QByteArray signedFeed = contents(feedPath);
    // The original feed bytes must stay untouched at the front, and verifiedContent must return
    // exactly those bytes once the appended signature checks out.
    EXPECT_TRUE(signedFeed.startsWith(feed));
    EXPECT_EQ(FeedSignature::verifiedContent(signedFeed, publicKey), feed);
    // The Python judge reads one line of feed path and public key, separated by a tab, from
    // standard input, and must answer with a line starting "valid ".
    const auto python = run(UPDATERKIT_PYTHON, { fixturePath("judge-signed-feed.py") },
        feedPath.toUtf8() + '\t' + publicKey.toUtf8() + '\n');
    EXPECT_TRUE(python.output.startsWith("valid ")) << python.output.toStdString() << python.errors.toStdString();
    // The appended signature must still leave the file well-formed XML.
    EXPECT_EQ(run("xmllint", { "--noout", feedPath }).exitCode, 0);
}

TEST_F(UpdateSignToolTest, archiveSignatureVerifiesWithOpenSsl)
{
    const QString archivePath = folder.filePath("Corvia-2.4.tar.xz");
    // 100,000 'x' bytes followed by "end" gives 100,003 bytes, which the length attribute printed
    // by the tool must report.
    const QByteArray archive = QByteArray(100'000, 'x') + "end";
    write(archivePath, archive);
    const auto signedRun = run(UPDATERKIT_SIGN_TOOL, { "sign-archive", keyPath, archivePath });
    ASSERT_EQ(signedRun.exitCode, 0) << signedRun.errors.toStdString();

    // The whole output must be exactly one line: the Base64 signature attribute, a space, the
    // decimal length attribute, then a newline.
    static const QRegularExpression attributes(
        QStringLiteral("^corvia:ed25519Signature=\"([A-Za-z0-9+/=]+)\" length=\"(\\d+)\"\n$"));
    const auto match = attributes.match(QString::fromLatin1(signedRun.output));
    ASSERT_TRUE(match.hasMatch()) << signedRun.output.toStdString();
    EXPECT_EQ(match.captured(2).toLongLong(), archive.size());

    const QString publicPem = folder.filePath("public.pem");
    const QString signaturePath = folder.filePath("archive.sig");
    ASSERT_EQ(run("openssl", { "pkey", "-in", keyPath, "-pubout", "-out", publicPem }).exitCode, 0);
    // openssl's -sigfile takes raw signature bytes, so the Base64 capture is decoded first; -rawin
    // passes the whole file rather than a digest, as Ed25519 needs.
    write(signaturePath, QByteArray::fromBase64(match.captured(1).toLatin1()));
    const auto verified = run("openssl",
        { "pkeyutl", "-verify", "-pubin", "-inkey", publicPem, "-rawin", "-in", archivePath, "-sigfile",
            signaturePath });
    EXPECT_EQ(verified.exitCode, 0) << verified.output.toStdString() << verified.errors.toStdString();
}

TEST_F(UpdateSignToolTest, refusesWhatItCannotUse)
{
    const QString notAKey = folder.filePath("not-a-key.pem");
    write(notAKey, "hello\n");
    const QString rsaKey = folder.filePath("rsa.pem");
    // A 1024-bit RSA key is a valid PEM private key of the wrong type, so it gets past PEM parsing
    // and reaches the Ed25519 check.
    ASSERT_EQ(
        run("openssl", { "genpkey", "-algorithm", "rsa", "-pkeyopt", "rsa_keygen_bits:1024", "-out", rsaKey }).exitCode,
        0);
    const QString feedPath = folder.filePath("feed.xml");
    write(feedPath, "<rss/>\n");

    struct Case {
        QStringList arguments;
        int exitCode;
        const char* message;
    };
    // Bad keys and unreadable files exit with 1; too few arguments exit with 2 and mention usage.
    const Case cases[] = {
        { { "sign-feed", notAKey, feedPath }, 1, "holds no PEM private key" },
        { { "sign-feed", rsaKey, feedPath }, 1, "not an Ed25519 key" },
        { { "sign-feed", keyPath, folder.filePath("missing.xml") }, 1, "Unable to read" },
        { { "sign-archive", keyPath }, 2, "usage" },
        { { "verify" }, 2, "usage" },
    };
    // Each expected message only has to appear somewhere in standard error.
    for (const Case& c : cases) {
        const auto result = run(UPDATERKIT_SIGN_TOOL, c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(result.errors.contains(c.message)) << result.errors.toStdString();
    }
    // A refused signing leaves the feed as it was.
    EXPECT_EQ(contents(feedPath), "<rss/>\n");
}
