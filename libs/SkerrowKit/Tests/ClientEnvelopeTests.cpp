/*
 * Checks the client envelope that goes with each request. It covers how the device description is
 * derived from the kernel and the machine (memory class, OS version, model), how an envelope turns
 * into a v1::Client message and back, which byte sequences decoding refuses, and that protoc,
 * reading the schema on its own, finds every field under its expected name. sampleEnvelope builds
 * one fully populated envelope that the round-trip, malformed-bytes and protoc tests all encode,
 * so changing a value there changes the expected protoc text as well.
 */
#include "ClientEnvelope.h"
#include "CollectionPolicy.h"
#include "MessageCoding.h"
#include "ProtocRunner.h"
#include "ScopedEnvironment.h"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/utsname.h>

using namespace SkerrowKit;
namespace v1 = skerrow::v1;

namespace {

// One gibibyte, 2^30 bytes; the memory-class cases are written as multiples of it.
constexpr std::uint64_t GiB = std::uint64_t(1) << 30;

// Every field is set, with a nonzero screen scale and the consent block of the default policy, so
// a round trip can show that only the physical memory is lost.
ClientEnvelope sampleEnvelope()
{
    ClientEnvelope envelope;
    envelope.appVersion = "2.1";
    envelope.build = "341";
    envelope.installID = "018cc251-f400-7abc-8def-0123456789ab";
    envelope.sessionID = "018cc251-f401-7abc-8def-0123456789ab";
    envelope.userID = "5f0c2a0e-0000-4000-8000-00000000000a";
    envelope.testAccount = true;
    envelope.device = DeviceInfo { "6.1.0", "x86_64", "de_DE", 0, 0, 1.0, 16 * GiB, "16gb" };
    *envelope.identifiers.mutable_consent() = CollectionPolicy().proto();
    envelope.identifiers.set_revision(7);
    return envelope;
}

// memoryClassFor rounds to the nearest whole gibibyte, with halves going up and a floor of 1. So
// 1.5 GiB gives 2gb, 2.5 GiB gives 3gb but one byte less gives 2gb, and 0.3 GiB or zero gives 1gb.
// The largest uint64 still yields 2^64 / 2^30 = 17179869184 after rounding.
TEST(DeviceInfo, MemoryClasses)
{
    const std::pair<std::uint64_t, const char*> cases[] = {
        { 17'179'869'184, "16gb" },
        { 536'870'912, "1gb" }, // exactly half a gibibyte rounds up
        { 0, "1gb" },
        { 8 * GiB, "8gb" },
        { 12 * GiB, "12gb" },
        { GiB + GiB / 2, "2gb" },
        { 2 * GiB + GiB / 2, "3gb" },
        { 2 * GiB + GiB / 2 - 1, "2gb" },
        { GiB * 3 / 10, "1gb" },
        { std::numeric_limits<std::uint64_t>::max(), "17179869184gb" },
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(DeviceInfo::memoryClassFor(bytes), QLatin1String(expected)) << bytes;
}

TEST(DeviceInfo, OperatingSystemVersionFromKernelRelease)
{
    const std::pair<const char*, const char*> cases[] = {
        { "6.1.0-18-amd64", "6.1.0" },
        { "5.15.90.1-microsoft-standard-WSL2", "5.15.90" },
        { "6.8", "6.8.0" },
        { "6.9.0-rc1", "6.9.0" },
        { "6.1.0+", "6.1.0" },
        { "6", "6.0.0" },
        { "4.19.0.", "4.19.0" },
        { "", "0.0.0" },
        { "linux", "0.0.0" },
    };
    for (const auto& [release, expected] : cases)
        EXPECT_EQ(DeviceInfo::osVersionFromKernelRelease(release), QLatin1String(expected)) << release;
}

// Compares DeviceInfo::current against uname on the machine running the test. The simulator
// variable is cleared first because, as the loop below shows, its mere presence overrides the
// model.
TEST(DeviceInfo, CurrentMachine)
{
    utsname names {};
    ASSERT_EQ(uname(&names), 0);
    {
        ScopedEnvironment none("SIMULATOR_MODEL_IDENTIFIER", std::nullopt);
        const DeviceInfo device = DeviceInfo::current();
        EXPECT_EQ(device.model, QString::fromUtf8(names.machine));
        EXPECT_TRUE(QString::fromUtf8(names.release).startsWith(device.osVersion)) << device.osVersion.toStdString();
        EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(device.osVersion).hasMatch());
        EXPECT_EQ(device.locale, QLocale::system().name());
        EXPECT_GT(device.physicalMemory, 0u);
        EXPECT_EQ(device.memoryClass, DeviceInfo::memoryClassFor(device.physicalMemory));
        // No screen is described here: 0 by 0 at scale 1.
        EXPECT_EQ(device.screenWidth, 0);
        EXPECT_EQ(device.screenHeight, 0);
        EXPECT_EQ(device.screenScale, 1.0);
    }
    // The variable wins whatever its value, even an empty one.
    for (const QByteArray& value : { QByteArray("Mac16,10"), QByteArray() }) {
        ScopedEnvironment simulated("SIMULATOR_MODEL_IDENTIFIER", value);
        EXPECT_EQ(DeviceInfo::modelIdentifier(), QString::fromUtf8(value));
        EXPECT_EQ(DeviceInfo::current().model, QString::fromUtf8(value));
    }
}

// Decoding must give back the envelope with one exception, physicalMemory. The message carries
// that only as its derived memory class.
TEST(ClientEnvelope, RoundTripThroughTheMessage)
{
    const ClientEnvelope envelope = sampleEnvelope();
    const v1::Client message = envelope.proto(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    // Sent at the epoch is present with 0 s and 0 ns, not absent.
    EXPECT_TRUE(message.has_sent_at());
    EXPECT_EQ(message.sent_at().seconds(), 0);
    EXPECT_EQ(message.sent_at().nanos(), 0);
    EXPECT_TRUE(message.device().has_screen());
    // A plain envelope produces neither an identity update nor a service name.
    EXPECT_FALSE(message.identity_update());
    EXPECT_TRUE(message.service().empty());

    const auto decoded = ClientEnvelope::decode(encodeMessage(message));
    ASSERT_TRUE(decoded);
    ClientEnvelope expected = envelope;
    expected.device.physicalMemory = 0; // never sent
    EXPECT_EQ(*decoded, expected);
    EXPECT_EQ(decoded->device.screenScale, 1.0);

    // A later send time, with milliseconds.
    const v1::Client later = envelope.proto(QDateTime::fromMSecsSinceEpoch(1'704'067'200'123, Qt::UTC));
    // 1'704'067'200'123 ms splits into 1'704'067'200 whole seconds and the leftover 123 ms as
    // 123'000'000 ns.
    EXPECT_EQ(later.sent_at().seconds(), 1'704'067'200);
    EXPECT_EQ(later.sent_at().nanos(), 123'000'000);
}

// A default envelope still yields the Linux platform in its message. A decoded message that never
// set a platform reads back as PLATFORM_UNSPECIFIED, so decode does not fill in the local
// platform.
TEST(ClientEnvelope, NoAccountAndNoScreen)
{
    ClientEnvelope envelope;
    const v1::Client message = envelope.proto(QDateTime::currentDateTimeUtc());
    EXPECT_EQ(message.user_id(), "");
    EXPECT_FALSE(message.test_account());
    EXPECT_EQ(message.platform(), v1::PLATFORM_LINUX);

    // A stored client without a screen reads as 0 by 0 at scale 0.
    v1::Client bare;
    bare.set_install_id("i");
    bare.mutable_device()->set_model("m");
    const auto decoded = ClientEnvelope::decode(encodeMessage(bare));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->device.model, "m");
    // The scale is 0 here, not the 1.0 a fresh envelope sends: decode takes the message's absent
    // screen as all zeros.
    EXPECT_EQ(decoded->device.screenScale, 0.0);
    EXPECT_EQ(decoded->platform, v1::PLATFORM_UNSPECIFIED);

    // Empty bytes are an empty client.
    const auto empty = ClientEnvelope::decode(QByteArray());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->installID, "");
}

// Each input is one small step away from a valid encoding, and decode must yield nothing at all
// for every one of them.
TEST(ClientEnvelope, MalformedBytesGiveNone)
{
    const QByteArray whole = encodeMessage(sampleEnvelope().proto(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)));
    const QByteArray refused[] = {
        whole.left(whole.size() - 1), // truncated
        QByteArray::fromHex("0a"), // a length-delimited field with no length
        QByteArray::fromHex("12ff"), // a string longer than the input
        QByteArray::fromHex("1202c328"), // app_version holding invalid UTF-8
        QByteArray::fromHex("0f"), // wire type 7 does not exist
    };
    for (const QByteArray& bytes : refused)
        EXPECT_FALSE(ClientEnvelope::decode(bytes)) << bytes.toHex().toStdString();
}

// protoc, reading the schema on its own, sees the fields where we mean to put them.
TEST(ClientEnvelope, ProtocDecodesTheEnvelope)
{
    const QByteArray bytes = encodeMessage(sampleEnvelope().proto(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)));
    // protoc prints only fields holding non-default values. That is why sent_at at the epoch is an
    // empty block, the zero screen width and height vanish, and physical memory never appears.
    const QByteArray text = runProtoc("decode", "skerrow.v1.Client", "skerrow/v1/client.proto", bytes);
    EXPECT_EQ(text.toStdString(),
        "platform: PLATFORM_LINUX\n"
        "app_version: \"2.1\"\n"
        "build: \"341\"\n"
        "install_id: \"018cc251-f400-7abc-8def-0123456789ab\"\n"
        "session_id: \"018cc251-f401-7abc-8def-0123456789ab\"\n"
        "user_id: \"5f0c2a0e-0000-4000-8000-00000000000a\"\n"
        "device {\n"
        "  os_version: \"6.1.0\"\n"
        "  model: \"x86_64\"\n"
        "  locale: \"de_DE\"\n"
        "  screen {\n"
        "    scale: 1\n"
        "  }\n"
        "  memory_class: \"16gb\"\n"
        "}\n"
        "sent_at {\n"
        "}\n"
        "identifiers {\n"
        "  consent {\n"
        "    att_status: ATT_STATUS_NOT_DETERMINED\n"
        "    distribution: \"direct\"\n"
        "  }\n"
        "  revision: 7\n"
        "}\n"
        "test_account: true\n");
}

} // namespace
