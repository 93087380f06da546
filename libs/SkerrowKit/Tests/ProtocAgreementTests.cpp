// Checks our encoding against an independent decoder: protoc reads the same schema files and
// decodes the bytes we write into its text form, and encodes text into bytes that we decode.
#include "IngestMessages.h"
#include "ProtocRunner.h"

#include <gtest/gtest.h>

using namespace SkerrowKit;
namespace v1 = skerrow::v1;

namespace {

// Covers nested messages, a timestamp, a negative integer, a negative-zero double and a false
// boolean, each of which appears in the expected text below.
v1::TrackRequest sampleTrackRequest()
{
    v1::TrackRequest request;
    auto* client = request.mutable_client();
    client->set_platform(v1::PLATFORM_LINUX);
    client->set_app_version("1.2");
    client->set_install_id("00000000-0000-4000-8000-000000000001");
    client->mutable_device()->mutable_screen()->set_scale(1.0);
    client->mutable_device()->set_memory_class("16gb");
    *client->mutable_sent_at() = makeTimestamp(0.0);
    client->mutable_identifiers()->mutable_consent()->set_distribution("direct");
    auto* event = request.add_events();
    event->set_event_id("e1");
    *event->mutable_time() = makeTimestamp(1'700'000'000.25);
    event->set_sequence(1);
    event->set_name("app.launch");
    auto* a = event->add_attributes();
    a->set_key("a");
    a->set_int_value(-5);
    auto* b = event->add_attributes();
    b->set_key("b");
    // Negative zero has its sign bit set, so it is written out and protoc shows -0.
    b->set_double_value(-0.0);
    auto* c = event->add_attributes();
    c->set_key("c");
    // The expected text shows bool_value: false, so a false value that was set is kept rather than
    // dropped as a default.
    c->set_bool_value(false);
    return request;
}

} // namespace

TEST(ProtocAgreement, ProtocDecodesWhatWeWrite)
{
    const QByteArray text
        = runProtoc("decode", "skerrow.v1.TrackRequest", "skerrow/v1/event.proto", encodeMessage(sampleTrackRequest()));
    EXPECT_EQ(text.toStdString(),
        "client {\n"
        "  platform: PLATFORM_LINUX\n"
        "  app_version: \"1.2\"\n"
        "  install_id: \"00000000-0000-4000-8000-000000000001\"\n"
        "  device {\n"
        "    screen {\n"
        "      scale: 1\n"
        "    }\n"
        "    memory_class: \"16gb\"\n"
        "  }\n"
        "  sent_at {\n"
        "  }\n"
        "  identifiers {\n"
        "    consent {\n"
        "      distribution: \"direct\"\n"
        "    }\n"
        "  }\n"
        "}\n"
        "events {\n"
        "  event_id: \"e1\"\n"
        "  time {\n"
        "    seconds: 1700000000\n"
        "    nanos: 250000000\n"
        "  }\n"
        "  sequence: 1\n"
        "  name: \"app.launch\"\n"
        "  attributes {\n"
        "    key: \"a\"\n"
        "    int_value: -5\n"
        "  }\n"
        "  attributes {\n"
        "    key: \"b\"\n"
        "    double_value: -0\n"
        "  }\n"
        "  attributes {\n"
        "    key: \"c\"\n"
        "    bool_value: false\n"
        "  }\n"
        "}\n");
}

TEST(ProtocAgreement, UnlistedValuesNegativeIndexesAndUnknownFieldsReadTheSame)
{
    v1::ReportCrashRequest request;
    // 42 names no enum value, so protoc prints it as a plain number.
    request.mutable_client()->set_platform(enumFromNumber<v1::Platform>(42));
    auto* report = request.add_reports();
    report->set_kind(v1::CRASH_KIND_HANG);
    auto* frame = report->add_threads()->add_frames();
    frame->set_image_index(-1);
    // This is 2^64 − 16, which protoc prints unsigned as 18446744073709551600.
    frame->set_address(0xFFFFFFFFFFFFFFF0ULL);
    // Like image_index, this -1 must come back as -1, not as a large unsigned number.
    report->mutable_context()->set_last_memory_warning_ms_before_exit(-1);
    // The length argument keeps the leading zero byte, which protoc shows as \000.
    report->set_minidump(std::string("\x00\x01", 2));
    // Field 99 is not part of the schema; protoc shows it by number.
    QByteArray bytes = encodeMessage(request) + QByteArray::fromHex("980605");

    const QByteArray text = runProtoc("decode", "skerrow.v1.ReportCrashRequest", "skerrow/v1/crash.proto", bytes);
    EXPECT_EQ(text.toStdString(),
        "client {\n"
        "  platform: 42\n"
        "}\n"
        "reports {\n"
        "  kind: CRASH_KIND_HANG\n"
        "  threads {\n"
        "    frames {\n"
        "      image_index: -1\n"
        "      address: 18446744073709551600\n"
        "    }\n"
        "  }\n"
        "  context {\n"
        "    last_memory_warning_ms_before_exit: -1\n"
        "  }\n"
        "  minidump: \"\\000\\001\"\n"
        "}\n"
        "99: 5\n");

    // And back: protoc's encoding of its own text (which cannot name an unknown field) decodes
    // to the same message without the unknown field.
    const QByteArray known = text.left(text.indexOf("99: 5"));
    // Encodes the text without the unknown field's line.
    const QByteArray reencoded = runProtoc("encode", "skerrow.v1.ReportCrashRequest", "skerrow/v1/crash.proto", known);
    EXPECT_EQ(decodeMessage<v1::ReportCrashRequest>(reencoded), request);
    // The match is also byte for byte, so field order and encoding agree with protoc's.
    EXPECT_EQ(reencoded, encodeMessage(request));
}

TEST(ProtocAgreement, ProtocsPackedAndUnpackedFormsDecode)
{
    // Two entries for a repeated field, the first of them zero, which protoc writes packed.
    const QByteArray packed = runProtoc(
        "encode", "skerrow.v1.SubmitFeedbackResponse", "skerrow/v1/feedback.proto", "missing: 0\nmissing: 2\n");
    const auto response = decodeMessage<v1::SubmitFeedbackResponse>(packed);
    // The zero entry is kept, so both entries come back.
    ASSERT_EQ(response.missing_size(), 2);
    EXPECT_EQ(response.missing(1), 2);
    // Our encoding of the decoded response must give the same packed bytes.
    EXPECT_EQ(packed, encodeMessage(response));
}
