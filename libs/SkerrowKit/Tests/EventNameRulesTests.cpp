/*
 * Checks the text rules of EventNameRules through its static calls: isValidName and isValidKey
 * against tables of accepted and refused strings, validate against inputs that break several rules
 * at once so the order of its checks shows, and sanitize against values near its length limit.
 * Each table row is checked on its own, and the failing input or label goes into the failure
 * message.
 */
#include "EventNameRules.h"

#include "Graphemes.h"

#include <gtest/gtest.h>

using namespace SkerrowKit;
using Kind = EventNameRules::Rejection::Kind;

namespace {

// Builds count attributes keyed prefix plus index, each holding its index; count 3 gives k0, k1
// and k2 holding 0, 1 and 2. Every key is distinct and valid, so only the count or an added key
// can cause a rejection.
Attributes attributesNamed(int count, const QString& prefix = "k")
{
    Attributes attributes;
    for (int i = 0; i < count; ++i)
        attributes.emplace(prefix + QString::number(i), i);
    return attributes;
}

TEST(EventNameRules, Names)
{
    // Names are dot-separated segments that each start with a lowercase ASCII letter and continue
    // with letters, digits or underscores, at most 128 characters in all; an empty, leading,
    // trailing or doubled dot is refused.
    const struct {
        QString name;
        bool valid;
    } cases[] = {
        { "a", true },
        { "app.launch", true },
        { "a_1.b2", true },
        { QString(128, 'a'), true },
        { QString(129, 'a'), false },
        { "", false },
        { "App.launch", false },
        { "app..launch", false },
        { "app.", false },
        { ".app", false },
        { "app.1x", false },
        { "app._x", false },
        { "app.launch-x", false },
        { QString::fromUtf8("app.l\u00e4unch"), false },
        // A plain letter followed by a combining mark: one character that is not ASCII.
        { QString::fromUtf8("app.la\u0308unch"), false },
        { "app.launch\r\n", false },
        { "app launch", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventNameRules::isValidName(c.name), c.valid) << c.name.toStdString();
}

TEST(EventNameRules, Keys)
{
    // Keys are looser than names: after a leading lowercase letter, dots may repeat or end the
    // key, but uppercase, hyphens and non-ASCII are still refused.
    const struct {
        QString key;
        bool valid;
    } cases[] = {
        { "duration_ms", true },
        { "a.b", true },
        { "a..b", true },
        { "a.", true },
        { "a", true },
        { QString(128, 'k'), true },
        { QString(129, 'k'), false },
        { "", false },
        { "1a", false },
        { "_a", false },
        { ".a", false },
        { "aB", false },
        { "a-b", false },
        { QString::fromUtf8("\u00e9"), false },
        { QString::fromUtf8("a\u00e9"), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventNameRules::isValidKey(c.key), c.valid) << c.key.toStdString();
}

TEST(EventNameRules, ValidationReportsTheFirstProblemInOrder)
{
    const QSet<QString> allowed { "app.launch" };
    // 101 valid keys plus one invalid key make 102 attributes, so both the count and the key rule
    // fail and the expected kind shows which runs first.
    Attributes badKeyAndTooMany = attributesNamed(101);
    badKeyAndTooMany.emplace("Bad", 1);
    // 99 plus one is exactly 100, the largest count that passes, so validation reaches the keys
    // and names the bad one.
    Attributes hundredWithBadKey = attributesNamed(99);
    hundredWithBadKey.emplace("Bad", 1);
    const struct {
        const char* label;
        QString name;
        Attributes attributes;
        std::optional<QSet<QString>> allowed;
        std::optional<EventNameRules::Rejection> expected;
    } cases[] = {
        { "bad name before the allow-list", "App", {}, allowed, EventNameRules::Rejection { Kind::invalidName, {} } },
        { "allow-list before the count", "app.other", badKeyAndTooMany, allowed,
            EventNameRules::Rejection { Kind::notAllowed, {} } },
        { "count before the keys", "app.launch", badKeyAndTooMany, allowed,
            EventNameRules::Rejection { Kind::tooManyAttributes, {} } },
        { "the bad key is named", "app.launch", hundredWithBadKey, allowed,
            EventNameRules::Rejection { Kind::invalidKey, "Bad" } },
        { "100 attributes pass", "app.launch", attributesNamed(100), allowed, std::nullopt },
        { "101 attributes do not", "app.launch", attributesNamed(101), allowed,
            EventNameRules::Rejection { Kind::tooManyAttributes, {} } },
        { "no allow-list: any valid name", "any.name", {}, std::nullopt, std::nullopt },
        { "an empty allow-list allows nothing", "app.launch", {}, QSet<QString>(),
            EventNameRules::Rejection { Kind::notAllowed, {} } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventNameRules::validate(c.name, c.attributes, c.allowed), c.expected) << c.label;
}

TEST(EventNameRules, SanitizingCutsLongTextsAtACharacterBoundary)
{
    // "é" takes two bytes: 4,095 ASCII bytes leave no room for it.
    const QString straddling = QString(4095, 'x') + QString::fromUtf8("\u00e9") + "tail";
    const Attributes sanitized
        = EventNameRules::sanitize({ { "long", QString(5000, 'a') }, { "exact", QString(4096, 'b') },
            { "straddling", straddling }, { "number", 5000 }, { "bytes", QByteArray(5000, 'z') } });
    EXPECT_EQ(sanitized.at("long"), AttributeValue(QString(4096, 'a')));
    EXPECT_EQ(sanitized.at("exact"), AttributeValue(QString(4096, 'b')));
    // 4095 bytes plus the two bytes of é would make 4097, so é and all after it go rather than
    // leaving half a character.
    EXPECT_EQ(sanitized.at("straddling"), AttributeValue(QString(4095, 'x')));
    EXPECT_EQ(sanitized.at("number"), AttributeValue(5000));
    EXPECT_EQ(sanitized.at("bytes"), AttributeValue(QByteArray(5000, 'z'))) << "only texts are cut";
}

} // namespace
