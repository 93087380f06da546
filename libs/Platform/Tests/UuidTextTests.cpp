/*
 * Checks the canonical identifier text (upper-case, no braces) and that parsing round-trips it in
 * either case. Malformed lengths or characters give none. The all-zero identifier is accepted when
 * written out in full.
 */
#include "UuidText.h"

#include <gtest/gtest.h>

TEST(UuidTextTests, TextFormAndParsing)
{
    const QUuid uuid = QUuid::createUuid();
    const QString text = Platform::uuidText(uuid);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_FALSE(text.contains(QLatin1Char('{')));
    EXPECT_EQ(Platform::uuidFromText(text), uuid);
    EXPECT_EQ(Platform::uuidFromText(text.toLower()), uuid);

    for (const char* bad : { "", "x", "3F2504E0-4F89-11D3-9A0C-0305E82C330", "3F2504E0-4F89-11D3-9A0C-0305E82C330Z" })
        EXPECT_FALSE(Platform::uuidFromText(QString::fromLatin1(bad))) << bad;
    // Spelling the null identifier out yields the null QUuid rather than none.
    EXPECT_EQ(Platform::uuidFromText(QStringLiteral("00000000-0000-0000-0000-000000000000")), QUuid());
}
