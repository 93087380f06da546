#include "FeedSignature.h"

#include "UpdaterTestSupport.h"

#include <QCryptographicHash>
#include <QDir>

#include <gtest/gtest.h>

using namespace UpdaterKit;
using UpdaterTestSupport::fixturePath;
using UpdaterTestSupport::readFixture;

namespace {

QString publicKey(const char* name)
{
    return QString::fromLatin1(readFixture(QString::fromLatin1(name)).trimmed());
}

// Python's verdict on each (feed file, key) pair: "valid <SHA-256 of the signed part>" or "invalid".
QList<QByteArray> pythonVerdicts(const QList<std::pair<QString, QString>>& requests)
{
    QByteArray input;
    for (const auto& [path, key] : requests)
        input += path.toUtf8() + '\t' + key.toUtf8() + '\n';
    const auto result = UpdaterTestSupport::run(UPDATERKIT_PYTHON, { fixturePath("judge-signed-feed.py") }, input);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    return result.output.trimmed().split('\n');
}

QByteArray verdict(const std::optional<QByteArray>& signedPart)
{
    return signedPart ? "valid " + QCryptographicHash::hash(*signedPart, QCryptographicHash::Sha256).toHex()
                      : QByteArray("invalid");
}

} // namespace

// The fixtures are signed by OpenSSL's command line (Fixtures/make-signed-feeds.sh), and
// every verdict of ours must match the one Python's cryptography package gives.
TEST(FeedSignature, judgesFixturesSignedByOpenSsl)
{
    const QString key = publicKey("signing-key.pub");
    const QByteArray keyBytes = QByteArray::fromBase64(key.toLatin1());
    struct Case {
        const char* feed;
        QString key;
        // The fixture whose bytes are the signed part, or null when the feed must be refused.
        const char* signedPart;
    };
    const Case cases[] = {
        { "signed-valid.xml", key, "feed.xml" },
        { "signed-byte-changed.xml", key, nullptr },
        // Only the last comment counts, and the first one is part of what it signs.
        { "signed-twice.xml", key, "signed-valid.xml" },
        { "signed-twice-last-wrong.xml", key, nullptr },
        // The carriage return stays on the signature value and spoils its Base64.
        { "signed-crlf.xml", key, nullptr },
        { "signed-blanks.xml", key, "feed.xml" },
        { "signed-no-field.xml", key, nullptr },
        { "signed-truncated.xml", key, nullptr },
        { "signed-no-marker.xml", key, nullptr },
        { "feed.xml", key, nullptr },
        { "signed-valid.xml", publicKey("other-key.pub"), nullptr },
        { "signed-valid.xml", "not base64!", nullptr },
        { "signed-valid.xml", QString(key).remove('='), nullptr },
        { "signed-valid.xml", " " + key, nullptr },
        { "signed-valid.xml", QString::fromLatin1(keyBytes.first(31).toBase64()), nullptr },
        { "signed-valid.xml", "", nullptr },
    };

    QList<std::pair<QString, QString>> requests;
    for (const Case& c : cases)
        requests.append({ fixturePath(c.feed), c.key });
    const QList<QByteArray> python = pythonVerdicts(requests);
    ASSERT_EQ(python.size(), std::size(cases));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::optional<QByteArray> ours = FeedSignature::verifiedContent(readFixture(c.feed), c.key);
        SCOPED_TRACE(std::string(c.feed) + " with key \"" + c.key.toStdString() + "\"");
        const QByteArray expected = c.signedPart ? verdict(readFixture(c.signedPart)) : verdict(std::nullopt);
        EXPECT_EQ(verdict(ours), expected);
        EXPECT_EQ(python[qsizetype(i)], expected);
    }
}

TEST(FeedSignature, refusesACommentThatIsNotUtf8)
{
    const Ed25519SigningKey key = Ed25519SigningKey::generate();
    const QByteArray feed = "<rss/>\n";
    QByteArray signedFeed = FeedSignature::sign(feed, key);
    ASSERT_EQ(FeedSignature::verifiedContent(signedFeed, key.publicKey().toBase64()), feed);
    signedFeed.insert(signedFeed.indexOf("-->"), "\xff\xfe\n");
    EXPECT_EQ(FeedSignature::verifiedContent(signedFeed, key.publicKey().toBase64()), std::nullopt);
}

TEST(FeedSignature, xmllintAcceptsEveryFixture)
{
    const QStringList feeds = QDir(fixturePath("")).entryList({ "*.xml" }, QDir::Files);
    ASSERT_FALSE(feeds.isEmpty());
    for (const QString& feed : feeds) {
        const auto result = UpdaterTestSupport::run("xmllint", { "--noout", fixturePath(feed) });
        EXPECT_EQ(result.exitCode, 0) << feed.toStdString() << ": " << result.errors.toStdString();
    }
}
