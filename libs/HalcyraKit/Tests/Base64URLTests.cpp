/*
 * Tests the base64url helpers against fixed pairs, input that other clients may send, malformed
 * text, and the basenc tool on random bytes. The encoder writes no pad. The decoder also accepts
 * pad and the standard alphabet, and it rejects everything else.
 */
#include "Base64URL.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace HalcyraKit;

TEST(Base64URLTests, EncodesAndDecodesStrictly)
{
    const struct {
        QByteArray bytes;
        const char* text;
    } pairs[] = {
        { "", "" },
        { "\xfb\xff", "-_8" }, // standard base64 "+/8="
        { "\xfb\xff\xbf", "-_-_" }, // nothing to remove
        { "a", "YQ" },
        { QByteArray::fromHex("00010203"), "AAECAw" },
    };
    for (const auto& pair : pairs) {
        // Each pair is checked in both directions, so the encoder and the decoder must agree
        // exactly.
        EXPECT_EQ(base64URLEncoded(pair.bytes), QString::fromLatin1(pair.text));
        EXPECT_EQ(base64URLDecoded(QString::fromLatin1(pair.text)), pair.bytes) << pair.text;
    }

    // What the service's other clients may send and still mean the same bytes.
    const struct {
        const char* text;
        QByteArray bytes;
    } lenient[] = { { "YQ==", "a" }, { "+/8", "\xfb\xff" }, { "+/8=", "\xfb\xff" } };
    for (const auto& item : lenient)
        EXPECT_EQ(base64URLDecoded(QString::fromLatin1(item.text)), item.bytes) << item.text;

    // Lengths of the form 4n+1, characters outside the alphabet and misplaced pad characters.
    for (const char* text : { "Y", "YQABC", "=", "YQ===", "Y=Q", "YQ==YQ", "Y Q", "YQ\n", "YQ.", "Y%Q" })
        EXPECT_EQ(base64URLDecoded(QString::fromLatin1(text)), std::nullopt) << text;
    // A character outside Latin-1 fails too.
    EXPECT_EQ(base64URLDecoded(QString::fromUtf8("Y\u00e9Q")), std::nullopt);
}

// The alphabet and the pad rules are those of coreutils' encoder, byte for byte.
TEST(Base64URLTests, AgreesWithBasenc)
{
    if (QStandardPaths::findExecutable(QStringLiteral("basenc")).isEmpty())
        GTEST_SKIP() << "basenc is not installed";
    const auto basenc = [](const QStringList& arguments, const QByteArray& input) {
        QProcess process;
        process.start(QStringLiteral("basenc"), arguments);
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished();
        return process.readAllStandardOutput();
    };

    QList<QByteArray> samples { "\xfb\xff", "\xfb\xff\xbf", "a" };
    // A fixed seed makes a failure repeat with the same bytes.
    QRandomGenerator random(46);
    // Lengths 0 through 39 cover every remainder modulo 3, which is what decides the trailing
    // characters.
    for (int length = 0; length < 40; ++length) {
        QByteArray bytes(length, '\0');
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        samples.append(bytes);
    }
    for (const QByteArray& bytes : samples) {
        QByteArray reference = basenc({ QStringLiteral("--base64url"), QStringLiteral("-w0") }, bytes);
        // basenc pads its output while ours does not, so the pad is stripped before comparing.
        while (reference.endsWith('='))
            reference.chop(1);
        const QString ours = base64URLEncoded(bytes);
        EXPECT_EQ(ours.toLatin1(), reference) << bytes.toHex().constData();
        // The pad is restored for basenc. For "YQ" the size is 2, (4 − 2) % 4 = 2 and the result
        // is "YQ=="; for a size of 4, (4 − 0) % 4 = 0 and nothing is added.
        const QByteArray padded = ours.toLatin1() + QByteArray((4 - ours.size() % 4) % 4, '=');
        // Decoding our text with basenc confirms it means the same bytes to an independent
        // decoder.
        EXPECT_EQ(basenc({ QStringLiteral("--base64url"), QStringLiteral("-d") }, padded), bytes);
        EXPECT_EQ(base64URLDecoded(ours), bytes);
    }
}
