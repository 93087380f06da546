/*
 * Checks counting and cutting by user-perceived characters rather than UTF-16 code units. It also
 * checks that UTF-8 length and byte truncation agree with Qt's encoder and never split a cluster.
 */
#include "Graphemes.h"

#include <gtest/gtest.h>

namespace {

// A family emoji (four people joined by zero-width joiners) and an e with a combining acute
// are one character each however many code units they take.
const QString family = QString::fromUtf8(
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6");
// Three bytes of UTF-8 in total: "e" plus a two-byte combining mark, which together form one
// character.
const QString accented = QString::fromUtf8("e\xCC\x81");

// For the family row, "a" + family + "b" counts 3, and a limit of 2 keeps "a" and the whole
// family. A limit of 0 yields an empty prefix while the count stays 3.
TEST(Graphemes, CountsAndCutsWholeClusters)
{
    struct Case {
        const char* name;
        QString text;
        int limit;
        int count;
        QString prefix;
    };
    const Case cases[] = {
        { "empty", QString(), 3, 0, QString() },
        { "shorter than the limit", QStringLiteral("abc"), 5, 3, QStringLiteral("abc") },
        { "exactly the limit", QStringLiteral("abc"), 3, 3, QStringLiteral("abc") },
        { "cut plain text", QStringLiteral("abcdef"), 2, 6, QStringLiteral("ab") },
        { "emoji is one character", QStringLiteral("a") + family + QStringLiteral("b"), 2, 3,
            QStringLiteral("a") + family },
        { "combining accent stays with its letter", accented + accented + accented, 2, 3, accented + accented },
        { "no room at all", QStringLiteral("abc"), 0, 3, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Platform::graphemeCount(c.text), c.count);
        EXPECT_EQ(Platform::graphemePrefix(c.text, c.limit), c.prefix);
    }
}

// Lone and misordered surrogates are included so the computed length must match whatever `toUtf8`
// produces for them, not only well-formed text.
TEST(Graphemes, Utf8LengthMatchesTheEncoder)
{
    const QString samples[] = {
        QString(), QStringLiteral("plain ascii"),
        QString::fromUtf8("\xC3\xA9t\xC3\xA9"), // two-byte letters
        QString::fromUtf8("\xE2\x82\xAC"), // a three-byte sign
        family, accented,
        QString(QChar(0xD83D)) + QStringLiteral("x"), // a high surrogate without its partner
        QStringLiteral("x") + QChar(0xDE00), // a low surrogate alone
        QString(QChar(0xDE00)) + QChar(0xD83D), // a pair in the wrong order
    };
    for (const QString& text : samples)
        EXPECT_EQ(Platform::utf8Length(text), text.toUtf8().size()) << text.toStdString();
}

// Each row's limit is a UTF-8 byte budget. Characters are dropped whole from the end until the
// rest fits.
TEST(Graphemes, TruncatesToUtf8BytesAtCharacterBoundaries)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // four bytes, two code units
    const QString letters130 = QString(130, QLatin1Char('a'));
    struct Case {
        const char* name;
        QString text;
        qsizetype limit;
        QString expected;
    };
    // "abc" plus the four-byte emoji needs 7 bytes, so a limit of 6 drops the emoji and 7 keeps
    // it. For "a" plus accented, the letter and mark need 3 bytes on top of the 1 used by "a", so
    // limit 3 keeps only "a".
    const Case cases[] = {
        { "ascii cut to the limit", letters130, 128, QString(128, QLatin1Char('a')) },
        { "already within", QStringLiteral("abc"), 3, QStringLiteral("abc") },
        { "emoji straddling the limit is dropped whole", QStringLiteral("abc") + emoji, 6, QStringLiteral("abc") },
        { "emoji that just fits stays", QStringLiteral("abc") + emoji, 7, QStringLiteral("abc") + emoji },
        { "a joined family is one character", QStringLiteral("ab") + family, 20, QStringLiteral("ab") },
        { "accent is never split from its letter", QStringLiteral("a") + accented, 3, QStringLiteral("a") },
        { "first character too wide", emoji, 3, QString() },
        { "zero", QStringLiteral("abc"), 0, QString() },
        { "negative", QStringLiteral("abc"), -1, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString result = Platform::truncatedToUtf8Bytes(c.text, c.limit);
        EXPECT_EQ(result, c.expected);
        // A negative limit is compared as 0, so every row must also come back within its byte
        // budget.
        EXPECT_LE(result.toUtf8().size(), std::max<qsizetype>(c.limit, 0));
    }
}

} // namespace
