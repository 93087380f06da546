/*
 * Tests HalcyraHandoffLink: isOwnLink, which decides whether a link points at the open path for a
 * client identifier on the web host; handoffCode, which takes the code from the fragment or the
 * query; and strict percent decoding. A table of generated links is also cross-checked against a
 * Python script's answers.
 */
#include "HalcyraHandoffLink.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace HalcyraKit;

namespace {

const QString webHost = QStringLiteral("halcyra.app");
const QString clientID = QStringLiteral("com.vexlo.corvia");

// Checks against the fixed web host, using the default client identifier unless another is passed.
bool own(const QString& link, const QString& client = clientID)
{
    return HalcyraHandoffLink::isOwnLink(link, webHost, client);
}

} // namespace

TEST(HalcyraHandoffLinkTest, OwnLinkRule)
{
    // The table shows the rules: scheme and host are compared without case, the https scheme is
    // required, user info, port, query and fragment are ignored, and a single trailing slash is
    // allowed. The path is case-sensitive, and the host after any '@' is the one that counts.
    const std::pair<QString, bool> cases[] = {
        { QStringLiteral("https://halcyra.app/open/com.vexlo.corvia"), true },
        { QStringLiteral("https://halcyra.app/open/com.vexlo.corvia/"), true },
        { QStringLiteral("HTTPS://HALCYRA.APP/open/com.vexlo.corvia#code=x"), true },
        { QStringLiteral("https://ada@halcyra.app:8443/open/com.vexlo.corvia?code=x"), true },
        // The path is compared decoded, so an encoded letter or slash is the same path.
        { QStringLiteral("https://halcyra.app/open%2Fcom.vexlo.corvia"), true },
        { QStringLiteral("https://halcyra.app/%6Fpen/com.vexlo.corvia"), true },
        { QStringLiteral("https://halcyra.app/open/com.vexlo.corvia//"), false },
        { QStringLiteral("https://halcyra.app/Open/com.vexlo.corvia"), false },
        { QStringLiteral("https://halcyra.app/open/COM.vexlo.corvia"), false },
        { QStringLiteral("https://halcyra.app/open/com.vexlo.corvia%zz"), false },
        { QStringLiteral("https://halcyra.app/open/com.vexlo.corvia.extra"), false },
        { QStringLiteral("https://halcyra.app/open/"), false },
        { QStringLiteral("http://halcyra.app/open/com.vexlo.corvia"), false },
        { QStringLiteral("com.vexlo.corvia://halcyra.app/open/com.vexlo.corvia"), false },
        { QStringLiteral("https://evil.example/open/com.vexlo.corvia"), false },
        { QStringLiteral("https://halcyra.app@evil.example/open/com.vexlo.corvia"), false },
        { QStringLiteral("https://xhalcyra.app/open/com.vexlo.corvia"), false },
        { QStringLiteral("https:/open/com.vexlo.corvia"), false },
        { QStringLiteral("https://[halcyra.app/open/com.vexlo.corvia"), false },
        { QStringLiteral("https://halcyra.app/open/com.vexlo.corvia extra"), false },
        { QStringLiteral("/open/com.vexlo.corvia"), false },
        { QString(), false },
    };
    // The failing link is printed after each check.
    for (const auto& [link, expected] : cases)
        EXPECT_EQ(own(link), expected) << link.toStdString();
    // Without a client identifier no link is own, the bare "/open/" included.
    EXPECT_FALSE(own(QStringLiteral("https://halcyra.app/open/"), QString()));
    EXPECT_FALSE(own(QStringLiteral("https://halcyra.app/open//"), QString()));
}

TEST(HalcyraHandoffLinkTest, CodeRule)
{
    const QString base = QStringLiteral("https://halcyra.app/open/com.vexlo.corvia");
    // The fragment is searched before the query, and '+' stays a plus. Query names are
    // percent-decoded ("%63ode" is found), but fragment names are compared as written.
    const std::pair<QString, std::optional<QString>> cases[] = {
        { QStringLiteral("#code=abc"), QStringLiteral("abc") },
        { QStringLiteral("?code=abc"), QStringLiteral("abc") },
        { QStringLiteral("?code=query#code=fragment"), QStringLiteral("fragment") },
        { QStringLiteral("?code=one&code=two"), QStringLiteral("one") },
        // An item that does not decode falls through to the next, then to the query.
        { QStringLiteral("#code=%zz&code=next"), QStringLiteral("next") },
        { QStringLiteral("?code=query#code=%C3"), QStringLiteral("query") },
        { QStringLiteral("#code=%4"), std::nullopt },
        { QStringLiteral("#code=%C3%A9%F0%9F%98%80"), QStringLiteral("\u00e9\U0001F600") },
        { QStringLiteral("#code=a+b"), QStringLiteral("a+b") },
        { QStringLiteral("#code=%2B%26"), QStringLiteral("+&") },
        // Only exactly "code" names the item in the fragment, as written.
        { QStringLiteral("#Code=up&%63ode=enc"), std::nullopt },
        { QStringLiteral("?%63ode=enc"), QStringLiteral("enc") },
        // Empty pieces are dropped when the item is split at its first "=".
        { QStringLiteral("#=code=x"), QStringLiteral("x") },
        { QStringLiteral("#code==x"), QStringLiteral("=x") },
        { QStringLiteral("#code=&&code=y"), QStringLiteral("y") },
        { QStringLiteral("#code"), std::nullopt },
        // Empty counts as none; the first query item "code" is the only one read.
        { QStringLiteral("?code="), std::nullopt },
        { QStringLiteral("?code=&code=later"), std::nullopt },
        { QStringLiteral("?code&code=later"), std::nullopt },
        { QStringLiteral("?other=1&code=x"), QStringLiteral("x") },
        { QString(), std::nullopt },
        { QStringLiteral("#"), std::nullopt },
    };
    // Each tail is appended to an own link, so only the code rule decides the result.
    for (const auto& [tail, expected] : cases)
        EXPECT_EQ(HalcyraHandoffLink::handoffCode(base + tail), expected) << tail.toStdString();
}

TEST(HalcyraHandoffLinkTest, StrictPercentDecoding)
{
    // Escapes are read as bytes that must form valid UTF-8, with lower-case hex accepted. A lone
    // '%', a short or non-hex escape, or bytes that are not valid UTF-8 give nullopt. '+' is left
    // as it is, and empty text decodes to empty text rather than to nullopt.
    const std::pair<QString, std::optional<QString>> cases[] = {
        { QStringLiteral("a%20b+c"), QStringLiteral("a b+c") },
        { QStringLiteral("%e2%82%ac"), QStringLiteral("\u20ac") },
        { QStringLiteral("\U0001F600%21"), QStringLiteral("\U0001F600!") },
        { QStringLiteral("%"), std::nullopt },
        { QStringLiteral("%2"), std::nullopt },
        { QStringLiteral("%G0"), std::nullopt },
        { QStringLiteral("%FF"), std::nullopt },
        { QStringLiteral("%C0%AF"), std::nullopt },
        { QStringLiteral("%ED%A0%80"), std::nullopt },
        { QString(), QString() },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(HalcyraHandoffLink::percentDecoded(text), expected) << text.toStdString();
}

// Links made of tricky pieces must be read here as Python's URL splitting and strict unquoting
// read them.
TEST(HalcyraHandoffLinkTest, AgreesWithPythonOnGeneratedLinks)
{
    // Looked up on the search path; the test fails rather than skips when python3 is absent.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "python3 is needed to cross-check links";
    QProcess process;
    // The fixtures directory comes from the build as a string literal, joined here with the script
    // name.
    process.start(python, { QStringLiteral(CORVIA_TEST_FIXTURES "/handoff_links.py") });
    // Waits up to 60000 milliseconds; a timeout fails the test.
    ASSERT_TRUE(process.waitForFinished(60000));
    // The script's error output is shown when it exits with a non-zero code.
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The output must be one JSON array of rows: the link, whether it is own, and the expected
    // code or null.
    const nlohmann::json table = nlohmann::json::parse(process.readAllStandardOutput().toStdString());
    // Requires more than 100 rows, so an empty or cut-short table cannot pass unnoticed.
    ASSERT_GT(table.size(), 100u);
    int owned = 0;
    for (const nlohmann::json& row : table) {
        const QString link = QString::fromStdString(row.at(0).get<std::string>());
        const bool expectedOwn = row.at(1).get<bool>();
        // A null third column means no code is expected.
        const std::optional<QString> expectedCode
            = row.at(2).is_null() ? std::nullopt : std::optional(QString::fromStdString(row.at(2).get<std::string>()));
        owned += expectedOwn ? 1 : 0;
        EXPECT_EQ(own(link), expectedOwn) << link.toStdString();
        EXPECT_EQ(HalcyraHandoffLink::handoffCode(link), expectedCode) << link.toStdString();
    }
    // The table must reach both answers of the own-link rule to test anything.
    EXPECT_GT(owned, 10);
}
