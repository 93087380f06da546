#include "IngestMessages.h"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

using namespace SkerrowKit;
namespace v1 = skerrow::v1;

TEST(MessageEquality, SignedZerosAreEqualAndHashAlike)
{
    // The encoder writes -0.0 and skips 0.0, yet the two compare equal; equal values must
    // land in the same hash bucket, so both zeros hash as one.
    v1::Screen positive;
    positive.set_scale(0.0);
    v1::Screen negative;
    negative.set_scale(-0.0);
    EXPECT_NE(encodeMessage(positive), encodeMessage(negative));
    EXPECT_EQ(positive, negative);
    EXPECT_EQ(std::hash<v1::Screen>()(positive), std::hash<v1::Screen>()(negative));

    // The same holds for a zero inside a nested message and for a chosen oneof member.
    v1::Device a;
    a.mutable_screen()->set_scale(-0.0);
    v1::Device b;
    b.mutable_screen();
    EXPECT_EQ(a, b);
    EXPECT_EQ(messageHash(a), messageHash(b));

    v1::Attribute x;
    x.set_double_value(-0.0);
    v1::Attribute y;
    y.set_double_value(0.0);
    EXPECT_EQ(x, y);
    EXPECT_EQ(messageHash(x), messageHash(y));

    std::unordered_set<v1::Screen> set { positive };
    EXPECT_TRUE(set.contains(negative));
}

TEST(MessageEquality, FieldRulesTable)
{
    const auto withNaN = [] {
        v1::GetConfigResponse r;
        r.set_event_sample_rate(std::numeric_limits<double>::quiet_NaN());
        return r;
    }();
    EXPECT_NE(withNaN, withNaN); // NaN never compares equal, not even to itself

    // Presence of a message field counts even when its content is empty.
    v1::Client unset;
    v1::Client empty;
    empty.mutable_device();
    EXPECT_NE(unset, empty);
    EXPECT_NE(messageHash(unset), messageHash(empty));

    // A oneof compares by its chosen member: int 0 differs from no member and from bool false.
    v1::Attribute none;
    v1::Attribute intZero;
    intZero.set_int_value(0);
    v1::Attribute boolFalse;
    boolFalse.set_bool_value(false);
    EXPECT_NE(none, intZero);
    EXPECT_NE(intZero, boolFalse);

    // Repeated fields compare in order.
    v1::SubmitFeedbackResponse ab;
    ab.add_missing(0);
    ab.add_missing(1);
    v1::SubmitFeedbackResponse ba;
    ba.add_missing(1);
    ba.add_missing(0);
    EXPECT_NE(ab, ba);
    v1::SubmitFeedbackResponse abCopy = ab;
    EXPECT_EQ(ab, abCopy);
    EXPECT_EQ(messageHash(ab), messageHash(abCopy));
}

TEST(MessageEquality, UnknownFieldsTakePartByteForByte)
{
    const auto plain = decodeMessage<v1::FeedbackAttachment>(QByteArray::fromHex("0a0161"));
    const auto extra = decodeMessage<v1::FeedbackAttachment>(QByteArray::fromHex("0a01611a0101"));
    const auto other = decodeMessage<v1::FeedbackAttachment>(QByteArray::fromHex("0a01611a0102"));
    EXPECT_EQ(plain.name(), extra.name());
    EXPECT_NE(plain, extra);
    EXPECT_NE(extra, other);
    EXPECT_EQ(extra, decodeMessage<v1::FeedbackAttachment>(QByteArray::fromHex("0a01611a0101")));
    EXPECT_NE(messageHash(plain), messageHash(extra));
}

TEST(ProtoTimestamp, RoundsToTheNearestNanosecondSymmetrically)
{
    struct Case {
        double seconds;
        std::int64_t expectedSeconds;
        std::int32_t expectedNanos;
    };
    const Case cases[] = {
        { 0.0, 0, 0 },
        { 1.25, 1, 250'000'000 },
        { -1.25, -2, 750'000'000 },
        { 1.0000000004, 1, 0 },
        { 1.0000000006, 1, 1 },
        { -1.0000000006, -2, 999'999'999 },
        { 0.9999999999, 1, 0 },
        { -0.9999999999, -1, 0 },
        { 1'700'000'000.5, 1'700'000'000, 500'000'000 },
    };
    for (const Case& c : cases) {
        const auto t = makeTimestamp(c.seconds);
        EXPECT_EQ(t.seconds(), c.expectedSeconds) << c.seconds;
        EXPECT_EQ(t.nanos(), c.expectedNanos) << c.seconds;
    }

    const auto fromDate = makeTimestamp(QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC));
    EXPECT_EQ(fromDate.seconds(), -2);
    EXPECT_EQ(fromDate.nanos(), 500'000'000);
}
