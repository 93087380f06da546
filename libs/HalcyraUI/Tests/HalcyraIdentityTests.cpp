/*
 * Checks how HalcyraIdentity derives a title, an optional second line and an initial from an
 * account's name and email. It also checks how HalcyraAccountHeader turns those values into labels
 * and a single accessible element. The first test runs a table of names through the identity; the
 * second builds headers with and without a name and reads back the label texts and the
 * accessibility interface.
 */
#include "HalcyraAccountHeader.h"
#include "HalcyraIdentity.h"
#include "HalcyraText.h"

#include <QAccessible>
#include <QLabel>

#include <gtest/gtest.h>

using namespace HalcyraUI;

namespace {

// Each call makes a fresh QUuid, so every case builds a distinct account that differs only in
// email and name.
HalcyraKit::HalcyraAccount account(const QString& email, std::optional<QString> name)
{
    return HalcyraKit::HalcyraAccount { QUuid::createUuid(), email, std::move(name), false };
}

} // namespace

TEST(HalcyraIdentityTest, TitleAddressAndInitial)
{
    // `second` is the expected email line. It is absent whenever the name is missing, blank or
    // empty, because the title then falls back to the address itself.
    struct Case {
        const char* what;
        std::optional<QString> name;
        QString email;
        QString title;
        std::optional<QString> second;
        QString initial;
    };
    // The initial is upper-cased as a whole character, not one code unit: "ßen" gives the two
    // letters "SS", and "élodie" keeps its accent as "É". With no name and no email, every output
    // is empty.
    const Case cases[] = {
        { "trimmed name", QStringLiteral("  Ana\n"), "ana@example.com", "Ana", QStringLiteral("ana@example.com"), "A" },
        { "no name", std::nullopt, "bo@example.com", "bo@example.com", std::nullopt, "B" },
        { "blank name", QStringLiteral(" \t\n "), "cy@example.com", "cy@example.com", std::nullopt, "C" },
        { "empty name", QString(), "di@example.com", "di@example.com", std::nullopt, "D" },
        { "sharp s", QStringLiteral("ßen"), "s@example.com", "ßen", QStringLiteral("s@example.com"), "SS" },
        { "lower case", QStringLiteral("élodie"), "e@example.com", "élodie", QStringLiteral("e@example.com"), "É" },
        // A letter with a combining accent and an emoji sequence are one character each.
        { "combining", QStringLiteral("e\u0301va"), "v@example.com", QStringLiteral("e\u0301va"),
            QStringLiteral("v@example.com"), QStringLiteral("E\u0301") },
        { "emoji", QStringLiteral("\U0001F469\u200D\U0001F4BB Kai"), "k@example.com",
            QStringLiteral("\U0001F469\u200D\U0001F4BB Kai"), QStringLiteral("k@example.com"),
            QStringLiteral("\U0001F469\u200D\U0001F4BB") },
        { "nothing at all", std::nullopt, QString(), QString(), std::nullopt, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new identity is built per case, so nothing carries over between rows.
        const HalcyraIdentity identity(account(c.email, c.name));
        EXPECT_EQ(identity.title, c.title);
        EXPECT_EQ(identity.email, c.second);
        EXPECT_EQ(identity.initial, c.initial);
        // details() must match the second line, or be an empty string when there is none.
        EXPECT_EQ(identity.details(), c.second.value_or(QString()));
    }
}

// The header shows a second line only under a name, wraps a title that is an address, and is
// one element for assistive technology: the title as name, the address as value.
TEST(HalcyraAccountHeaderTest, LinesAndAccessibility)
{
    const QString address = QStringLiteral("ana.lopez@example.com");
    {
        // The surrounding spaces of the name are trimmed in the title label, while the email label
        // shows the address passed through wrappingAsWritten.
        HalcyraAccountHeader header(HalcyraIdentity(account(address, QStringLiteral(" Ana López "))));
        EXPECT_EQ(header.titleLabel()->text(), QStringLiteral("Ana López"));
        ASSERT_NE(header.emailLabel(), nullptr);
        EXPECT_EQ(header.emailLabel()->text(), HalcyraText::wrappingAsWritten(address));
        // The interface is queried on the header itself; a child count of 0 means the two labels
        // are not exposed as separate elements.
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&header);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Ana López"));
        EXPECT_EQ(element->text(QAccessible::Value), address);
        EXPECT_EQ(element->role(), QAccessible::Heading);
        EXPECT_EQ(element->childCount(), 0);
    }
    {
        // Without a name, the title label carries the wrapped address and no email label is
        // created, so the accessible value stays empty rather than repeating the address.
        HalcyraAccountHeader header(HalcyraIdentity(account(address, std::nullopt)));
        EXPECT_EQ(header.titleLabel()->text(), HalcyraText::wrappingAsWritten(address));
        EXPECT_EQ(header.emailLabel(), nullptr);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&header);
        EXPECT_EQ(element->text(QAccessible::Name), address);
        EXPECT_TRUE(element->text(QAccessible::Value).isEmpty());
    }
}
