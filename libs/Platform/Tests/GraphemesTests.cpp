#include "Graphemes.h"

#include <gtest/gtest.h>

namespace {

// A family emoji (four people joined by zero-width joiners) and an e with a combining acute
// are one character each however many code units they take.
const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6");
const QString accented = QString::fromUtf8("e\xCC\x81");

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
        { "emoji is one character", QStringLiteral("a") + family + QStringLiteral("b"), 2, 3, QStringLiteral("a") + family },
        { "combining accent stays with its letter", accented + accented + accented, 2, 3, accented + accented },
        { "no room at all", QStringLiteral("abc"), 0, 3, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Platform::graphemeCount(c.text), c.count);
        EXPECT_EQ(Platform::graphemePrefix(c.text, c.limit), c.prefix);
    }
}

} // namespace
