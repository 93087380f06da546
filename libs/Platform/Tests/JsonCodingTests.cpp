/*
 * Checks the JSON coding conventions. Dates are fractional seconds from 2001-01-01 UTC, with
 * absurd values refused. Integers reject fractions, booleans and strings. Identifiers are written
 * upper-case and read in either case. Helpers tell a missing or null key (fallback or none) apart
 * from a present value of the wrong type, which throws `DecodingError`.
 */
#include "JsonCoding.h"

#include <gtest/gtest.h>

using nlohmann::json;

TEST(JsonCodingTests, DatesAreSecondsSinceTheReferenceDate)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    // The reference instant itself encodes as 0.0. Ninety seconds later is 90.0, and 1500 ms
    // earlier is -1.5, so milliseconds survive as the fraction.
    EXPECT_EQ(json(reference), json(0.0));
    EXPECT_EQ(json(reference.addSecs(90)).get<double>(), 90.0);
    EXPECT_EQ(json(reference.addMSecs(-1500)).get<double>(), -1.5);

    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1765500000123, Qt::UTC);
    // The round trip must keep the trailing 123 milliseconds exactly.
    EXPECT_EQ(json(date).get<QDateTime>(), date);

    // The platform's distant past and future read back; damage far beyond them is refused.
    EXPECT_EQ(Platform::referenceSeconds(json(-63114076800.0).get<QDateTime>()), -63114076800.0);
    // Both bounds decode and re-encode to the same seconds. Values such as ±1e300 or 1e14 lie
    // outside them and throw instead of producing a date.
    EXPECT_EQ(Platform::referenceSeconds(json(63113904000.0).get<QDateTime>()), 63113904000.0);
    for (double damaged : { 1e300, -1e300, 1e14 })
        EXPECT_THROW(json(damaged).get<QDateTime>(), Platform::DecodingError) << damaged;
}

TEST(JsonCodingTests, IntegersAndDoublesStayDistinct)
{
    EXPECT_EQ(Platform::decodeInteger(json(100), "width"), 100);
    // 100.0 is accepted as an integer because it has no fraction. 100.5 is refused, and so are
    // JSON true and the string "100".
    EXPECT_EQ(Platform::decodeInteger(json(100.0), "width"), 100);
    EXPECT_THROW(Platform::decodeInteger(json(100.5), "width"), Platform::DecodingError);
    EXPECT_THROW(Platform::decodeInteger(json(true), "width"), Platform::DecodingError);
    EXPECT_THROW(Platform::decodeInteger(json("100"), "width"), Platform::DecodingError);
    EXPECT_EQ(Platform::decodeDouble(json(2), "scale"), 2.0);
    EXPECT_THROW(Platform::decodeDouble(json(nullptr), "scale"), Platform::DecodingError);
    // NaN cannot be represented, so encoding throws `EncodingError` rather than writing an invalid
    // number.
    EXPECT_THROW(Platform::encodeDouble(std::nan(""), "scale"), Platform::EncodingError);
}

TEST(JsonCodingTests, IdentifiersAreUpperCaseAndReadInEitherCase)
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    // Encoding upper-cases the lower-case input, and decoding accepts the lower-case form back.
    EXPECT_EQ(json(uuid), json("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    EXPECT_EQ(json("3f2504e0-4f89-11d3-9a0c-0305e82c3301").get<QUuid>(), uuid);
    EXPECT_THROW(json("not-an-identifier").get<QUuid>(), Platform::DecodingError);
}

TEST(JsonCodingTests, MissingKeysAreReported)
{
    const json object = { { "a", 1 } };
    EXPECT_EQ(Platform::requireKey(object, "a"), json(1));
    // Both a missing key and a non-object container are reported as a decoding error.
    EXPECT_THROW(Platform::requireKey(object, "b"), Platform::DecodingError);
    EXPECT_THROW(Platform::requireKey(json::array(), "a"), Platform::DecodingError);
}

TEST(JsonCodingTests, OnlyAbsenceFallsBack)
{
    const json object = { { "name", "Bottle" }, { "caption", nullptr }, { "count", 3 } };
    EXPECT_EQ(Platform::decodeOptional<QString>(object, "name"), QStringLiteral("Bottle"));
    // A null value and an absent key are treated alike: `decodeOptional` gives none and `decodeOr`
    // gives the fallback.
    for (const char* absent : { "caption", "missing" }) {
        EXPECT_EQ(Platform::decodeOptional<QString>(object, absent), std::nullopt) << absent;
        EXPECT_EQ(Platform::decodeOr<QString>(object, absent, QStringLiteral("none")), QStringLiteral("none"))
            << absent;
    }
    EXPECT_EQ(Platform::decodeRequired<qint64>(object, "count"), 3);

    // A present value of the wrong type, a missing required key and a non-object all throw.
    EXPECT_THROW(Platform::decodeOr<QString>(object, "count", QString()), Platform::DecodingError);
    // `decodeRequired` refuses null even though the key is present.
    EXPECT_THROW(Platform::decodeRequired<QString>(object, "caption"), Platform::DecodingError);
    EXPECT_THROW(Platform::decodeRequired<QString>(object, "missing"), Platform::DecodingError);
    EXPECT_THROW(Platform::decodeOptional<QString>(json::array(), "name"), Platform::DecodingError);
}
