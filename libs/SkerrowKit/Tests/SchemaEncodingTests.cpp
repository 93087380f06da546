/*
 * Tests that pin the exact bytes encodeMessage writes and decodeMessage accepts for the skerrow.v1
 * messages. They cover the proto3 presence rules: default scalars are left out, present message
 * fields and oneof members are always written, and negative zero is written. They also cover
 * varint and fixed-width layouts, packed and unpacked repeated fields, unknown fields and unlisted
 * enumeration numbers kept through a round trip, malformed input refused as a whole, and the names
 * the runtime reports from its descriptors. Expected bytes are written as hex text and turned into
 * bytes by hex.
 */
#include "IngestMessages.h"

#include <google/protobuf/stubs/logging.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace SkerrowKit;
namespace v1 = skerrow::v1;

namespace {

QByteArray hex(const char* text)
{
    // QByteArray::fromHex skips characters that are not hex digits, so a typo in a literal gives
    // shorter bytes rather than an error.
    return QByteArray::fromHex(text);
}

template <typename M> QByteArray roundTrip(const QByteArray& bytes)
{
    // Decoding and then re-encoding shows what survives a pass through the generated types,
    // including unknown fields and the order in which fields are written.
    return encodeMessage(decodeMessage<M>(bytes));
}

} // namespace

TEST(SchemaEncoding, DefaultMessagesEncodeToNothingAndDecodeFromNothing)
{
    // Proto3 leaves out default scalars and unset message fields, so a default message writes zero
    // bytes.
    EXPECT_TRUE(encodeMessage(v1::Client()).isEmpty());
    EXPECT_TRUE(encodeMessage(v1::CrashReport()).isEmpty());
    EXPECT_TRUE(encodeMessage(v1::GetConfigResponse()).isEmpty());
    EXPECT_TRUE(encodeMessage(v1::Feedback()).isEmpty());

    const auto client = decodeMessage<v1::Client>(QByteArray());
    EXPECT_EQ(client, v1::Client());
    EXPECT_FALSE(client.has_device());
    // Reading an unset message field yields an empty message without setting it.
    EXPECT_EQ(client.device().os_version(), "");
    EXPECT_FALSE(client.has_device());
}

TEST(SchemaEncoding, PresentEmptyMessageFieldsAreWrittenAsTagAndZeroLength)
{
    v1::Client client;
    *client.mutable_sent_at() = makeTimestamp(0.0); // the journal's epoch envelope
    // sent_at counts as present even though every field inside it is zero, so its tag and a zero
    // length are written; decoding those bytes marks it present again.
    EXPECT_EQ(encodeMessage(client), hex("4200"));
    EXPECT_TRUE(decodeMessage<v1::Client>(hex("4200")).has_sent_at());

    // An event batch's envelope: identifiers holding only an all-default consent.
    v1::Client batch;
    // mutable_consent marks both identifiers and consent as present, so the empty consent is
    // written nested inside the bytes of identifiers.
    batch.mutable_identifiers()->mutable_consent();
    EXPECT_EQ(encodeMessage(batch), hex("4a023a00"));
}

TEST(SchemaEncoding, ImplicitPresenceWritesOnlyNonDefaultScalars)
{
    v1::Device device;
    // The double 1.0 is non-default, so it is written as a fixed 64-bit value inside the screen
    // submessage.
    device.mutable_screen()->set_scale(1.0);
    EXPECT_EQ(encodeMessage(device), hex("220919000000000000f03f"));

    v1::Consent consent;
    // Setting an enum to its zero value is the same as leaving it unset, so nothing is written.
    consent.set_att_status(v1::ATT_STATUS_UNSPECIFIED);
    EXPECT_TRUE(encodeMessage(consent).isEmpty());
    consent.set_att_status(v1::ATT_STATUS_NOT_DETERMINED);
    EXPECT_EQ(encodeMessage(consent), hex("1801"));

    v1::Client client;
    // False booleans are left out, so only the non-default platform reaches the bytes.
    client.set_identity_update(false);
    client.set_test_account(false);
    client.set_platform(v1::PLATFORM_LINUX);
    EXPECT_EQ(encodeMessage(client), hex("0807"));

    v1::FeedbackAttachment attachment;
    attachment.set_crc32c(0);
    EXPECT_TRUE(encodeMessage(attachment).isEmpty());
    attachment.set_crc32c(0x01020304);
    EXPECT_EQ(encodeMessage(attachment), hex("2d04030201")); // fixed32, little-endian
}

TEST(SchemaEncoding, NegativeZeroIsWrittenAndPositiveZeroIsNot)
{
    // Proto3 tests a double for its default by its bits, so -0.0 counts as non-default and is
    // written. signbit is needed to check the decoded value because -0.0 == 0.0.
    v1::Screen screen;
    screen.set_scale(0.0);
    EXPECT_TRUE(encodeMessage(screen).isEmpty());
    screen.set_scale(-0.0);
    EXPECT_EQ(encodeMessage(screen), hex("190000000000000080"));
    EXPECT_TRUE(std::signbit(decodeMessage<v1::Screen>(hex("190000000000000080")).scale()));
}

TEST(SchemaEncoding, NegativeInt32IsATenByteVarint)
{
    v1::StackFrame frame;
    // Negative int32 values are sign-extended to 64 bits before varint encoding, which takes ten
    // bytes; decoding narrows the value back to -1.
    frame.set_image_index(-1);
    EXPECT_EQ(encodeMessage(frame), hex("08ffffffffffffffffff01"));
    EXPECT_EQ(decodeMessage<v1::StackFrame>(hex("08ffffffffffffffffff01")).image_index(), -1);
}

TEST(SchemaEncoding, OneofMembersAreWrittenEvenWhenDefault)
{
    // A oneof member is written whenever it is set, even to its default value, and setting another
    // member clears the previous one.
    v1::Attribute attribute;
    attribute.set_key("k");
    EXPECT_EQ(encodeMessage(attribute), hex("0a016b"));
    attribute.set_int_value(0);
    EXPECT_EQ(encodeMessage(attribute), hex("0a016b1800"));
    attribute.set_bool_value(false); // replaces the previous member
    EXPECT_EQ(encodeMessage(attribute), hex("0a016b2800"));

    // Two members on the wire: the last one wins.
    const auto decoded = decodeMessage<v1::Attribute>(hex("1201611807"));
    EXPECT_EQ(decoded.value_case(), v1::Attribute::kIntValue);
    EXPECT_EQ(decoded.int_value(), 7);

    v1::CrashReport report;
    // An empty string set on a oneof member is still written as a tag with a zero length.
    report.set_minidump(std::string());
    EXPECT_EQ(encodeMessage(report), hex("a20100"));
}

TEST(SchemaEncoding, PackedRepeatedFieldsAlsoDecodeUnpacked)
{
    v1::SubmitFeedbackResponse response;
    response.add_missing(1);
    response.add_missing(2);
    // Proto3 packs repeated scalars by default, so the encoder writes the packed form.
    EXPECT_EQ(encodeMessage(response), hex("0a020102"));

    // A parser must accept each of these encodings of the values 1 and 2, packed or not, and give
    // the same two elements in order.
    for (const char* wire : { "0a020102", "08010802", "0a01010802" }) {
        const auto decoded = decodeMessage<v1::SubmitFeedbackResponse>(hex(wire));
        ASSERT_EQ(decoded.missing_size(), 2) << wire;
        EXPECT_EQ(decoded.missing(0), 1) << wire;
        EXPECT_EQ(decoded.missing(1), 2) << wire;
    }
}

TEST(SchemaEncoding, UnknownFieldsSurviveAndAreWrittenAfterKnownFields)
{
    // Field 99 (varint 5) arrives before the known field 4; it is written back last.
    EXPECT_EQ(roundTrip<v1::Consent>(hex("98060522026462")), hex("22026462980605"));

    // The reserved number 3 of an attachment and field 6 of a configuration response are not
    // fields of this schema: they travel as unknown fields and never become data or a setting.
    const QByteArray attachment = hex("0a01611a03010203");
    EXPECT_EQ(roundTrip<v1::FeedbackAttachment>(attachment), attachment);
    const QByteArray config = hex("08013001");
    const auto response = decodeMessage<v1::GetConfigResponse>(config);
    EXPECT_TRUE(response.disabled());
    // A non-empty unknown field set shows that the field was kept as it arrived rather than
    // dropped.
    EXPECT_FALSE(response.GetReflection()->GetUnknownFields(response).empty());
    // Re-encoding reproduces the input bytes exactly.
    EXPECT_EQ(encodeMessage(response), config);

    // Unknown fields inside nested messages are kept too.
    const QByteArray nested = hex("0a0d4a0b3a050801a00601fa01016b");
    // The unknown field sits inside consent, two levels down, and is still reproduced on encoding.
    const auto request = decodeMessage<v1::TrackRequest>(nested);
    EXPECT_TRUE(request.client().identifiers().consent().ad_user_data());
    EXPECT_EQ(encodeMessage(request), nested);
}

TEST(SchemaEncoding, UnlistedEnumerationNumbersSurviveARoundTrip)
{
    // Severity 2 lies between two named values and is no alias of either.
    const auto config = decodeMessage<v1::GetConfigResponse>(hex("2802"));
    // enumNumber gives the raw number, and isRecognized is false for any number that no named
    // value has; proto3's open enums keep such numbers instead of dropping them.
    EXPECT_EQ(enumNumber(config.log_min_severity()), 2);
    EXPECT_FALSE(isRecognized(config.log_min_severity()));
    EXPECT_NE(config.log_min_severity(), v1::SEVERITY_TRACE);
    EXPECT_EQ(encodeMessage(config), hex("2802"));

    for (const char* wire : { "082a", "08ffffffffffffffffff01" }) { // Platform 42 and -1
        const auto client = decodeMessage<v1::Client>(hex(wire));
        EXPECT_FALSE(isRecognized(client.platform())) << wire;
        EXPECT_EQ(encodeMessage(client), hex(wire)) << wire;
    }

    v1::Client a;
    // enumFromNumber accepts any number, and message equality compares the raw number, so 42 and
    // 43 differ even though neither is named.
    a.set_platform(enumFromNumber<v1::Platform>(42));
    v1::Client b = a;
    EXPECT_EQ(a, b);
    b.set_platform(enumFromNumber<v1::Platform>(43));
    EXPECT_NE(a, b);

    // namedValues must give exactly these seven values in this order, so the unnamed number 2 is
    // not among them; Platform has eight named values.
    const std::vector<v1::Severity> severities = namedValues<v1::Severity>();
    const std::vector<v1::Severity> expected { v1::SEVERITY_UNSPECIFIED, v1::SEVERITY_TRACE, v1::SEVERITY_DEBUG,
        v1::SEVERITY_INFO, v1::SEVERITY_WARN, v1::SEVERITY_ERROR, v1::SEVERITY_FATAL };
    EXPECT_EQ(severities, expected);
    EXPECT_EQ(namedValues<v1::Platform>().size(), 8u);
}

TEST(SchemaEncoding, MalformedInputIsRefusedWithoutAPartialMessage)
{
    const google::protobuf::LogSilencer quiet; // the runtime logs the invalid UTF-8 below
    v1::Event event;
    event.set_name("kept?");
    // A string field whose length runs past the end.
    EXPECT_THROW(decodeMessageInto(hex("220568"), event), MessageDecodingError);
    // A failed decodeMessageInto leaves the target reset to a default message, holding neither its
    // old name nor partly read data.
    EXPECT_EQ(event, v1::Event());
    // Invalid UTF-8 in a string field.
    EXPECT_THROW(decodeMessage<v1::Event>(hex("2202c328")), MessageDecodingError);
    // A truncated varint.
    EXPECT_THROW(decodeMessage<v1::Event>(hex("1880")), MessageDecodingError);
}

TEST(SchemaEncoding, MessagesCopyAsValues)
{
    v1::CrashReport report;
    report.set_minidump(std::string(1024, 'x'));
    // Copies are deep: changing the copy's minidump leaves the original's 1024 bytes and makes the
    // two messages unequal.
    v1::CrashReport copy = report;
    copy.mutable_minidump()->assign("changed");
    EXPECT_EQ(report.minidump().size(), 1024u);
    EXPECT_NE(report, copy);
}

TEST(SchemaEncoding, RuntimeReportsFullNames)
{
    // Full names carry the schema package. json_name is the lowerCamelCase form of the field name,
    // so crc32c, which has no underscores, stays as it is.
    EXPECT_EQ(v1::Client::descriptor()->full_name(), "skerrow.v1.Client");
    EXPECT_EQ(v1::CrashKind_descriptor()->full_name(), "skerrow.v1.CrashKind");
    EXPECT_EQ(v1::Consent::descriptor()->FindFieldByName("ad_user_data")->json_name(), "adUserData");
    EXPECT_EQ(v1::FeedbackAttachment::descriptor()->FindFieldByName("crc32c")->json_name(), "crc32c");
}
