/*
 * Tests DeviceAccess's decision on input-device facts through a table of cases, and its discovery
 * and authorization of capture devices against a fake device tree in a temporary folder.
 */
#include "DeviceAccess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace PermissionKit;
using Listen = SystemAccess::ListenAccess;

TEST(DeviceAccessTests, ListenAccessFromTheInputDevices)
{
    using Facts = DeviceAccess::ListenFacts;
    struct Case {
        const char* name;
        Facts facts;
        Listen expected;
    };
    // Each row pairs four facts with the expected answer; the row's name is printed when it fails.
    const std::vector<Case> cases {
        { "no devices", Facts {}, Listen::unknown },
        { "readable", Facts { true, true, true, true }, Listen::granted },
        { "readable through an access list", Facts { true, true, false, false }, Listen::granted },
        { "joined the group after start", Facts { true, false, true, false }, Listen::needsRelaunch },
        { "in the group, devices closed", Facts { true, false, true, true }, Listen::unknown },
        { "not in the group", Facts { true, false, false, false }, Listen::unknown },
    };
    for (const Case& test : cases)
        EXPECT_EQ(DeviceAccess::listenAccess(test.facts), test.expected) << test.name;
}

TEST(DeviceAccessTests, CaptureDevicesAndTheirAuthorization)
{
    QTemporaryDir dev;
    ASSERT_TRUE(dev.isValid());
    QDir(dev.path()).mkpath("snd");
    // Plain empty files stand in for device nodes. The expected lists show that video entries
    // count for the camera and only the pcm entry ending in c counts for the microphone.
    for (const char* name : { "video0", "video1", "snd/pcmC0D0c", "snd/pcmC0D0p", "snd/controlC0" }) {
        QFile file(dev.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(DeviceAccess::captureDevices(SystemAccess::CaptureDevice::camera, dev.path()),
        (QStringList { dev.filePath("video0"), dev.filePath("video1") }));
    EXPECT_EQ(DeviceAccess::captureDevices(SystemAccess::CaptureDevice::microphone, dev.path()),
        (QStringList { dev.filePath("snd/pcmC0D0c") }));
    // An existing node that opens counts as authorized.
    EXPECT_EQ(
        DeviceAccess::captureAuthorization({ dev.filePath("video0") }), SystemAccess::CaptureAuthorization::authorized);
    // Without any device nothing guards the service.
    EXPECT_EQ(DeviceAccess::captureAuthorization({}), SystemAccess::CaptureAuthorization::authorized);
    // A listed node that cannot be opened, here because it is missing, gives denied.
    EXPECT_EQ(
        DeviceAccess::captureAuthorization({ dev.filePath("missing") }), SystemAccess::CaptureAuthorization::denied);
}
