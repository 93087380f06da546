/*
 * Tests LivePermissions against ScriptedSystem, a SystemAccess whose callbacks read fields the
 * test sets and log every prompt they show. A decision table traces each system answer to the
 * state before and after request(). It also checks the prompts shown, the "Requested" flag written
 * into the defaults suite, and that a decided service is not asked again. Further tests cover flag
 * key names and their persistence, the fallback to standard defaults for unusable suite names, and
 * the settings URL of each service. The last two cover the save-then-launch-then-terminate order
 * of relaunch and logging when the launch throws.
 */
#include "LivePermissions.h"
#include "PermissionTestSupport.h"
#include "RelaunchResume.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace PermissionKit;
using P = SystemPermission;
using S = PermissionState;
using Capture = SystemAccess::CaptureAuthorization;
using Listen = SystemAccess::ListenAccess;

namespace {

// System answers that a test sets, with a record of every prompt the provider shows.
struct ScriptedSystem {
    // These defaults model an undecided system whose library folder is protected and readable.
    bool screenRecording = false;
    Listen listen = Listen::unknown;
    bool accessibility = false;
    Capture camera = Capture::notDetermined;
    Capture microphone = Capture::notDetermined;
    bool protectedFolder = true;
    bool readable = true;
    // What a capture request turns the device's authorization into.
    Capture captureAnswer = Capture::authorized;

    // Prompts are kept in the order they were shown. folderReads counts readability checks, so a
    // test can prove the folder was not read before asking.
    QStringList prompts;
    int folderReads = 0;

    // Each lambda captures this, so this ScriptedSystem must outlive the returned access and any
    // provider holding it.
    SystemAccess access()
    {
        SystemAccess access;
        access.screenRecordingGranted = [this] { return screenRecording; };
        access.requestScreenRecording = [this] { prompts << "screen"; };
        access.listenAccess = [this] { return listen; };
        access.requestListen = [this] { prompts << "listen"; };
        access.accessibilityTrusted = [this] { return accessibility; };
        access.promptAccessibility = [this] { prompts << "accessibility"; };
        access.captureAuthorization = [this](SystemAccess::CaptureDevice device) {
            return device == SystemAccess::CaptureDevice::camera ? camera : microphone;
        };
        // The request writes captureAnswer into the asked device's authorization, so later
        // captureAuthorization calls see the new value. It reports success only for authorized.
        access.requestCapture = [this](SystemAccess::CaptureDevice device) -> QCoro::Task<bool> {
            const bool isCamera = device == SystemAccess::CaptureDevice::camera;
            prompts << (isCamera ? "camera" : "microphone");
            (isCamera ? camera : microphone) = captureAnswer;
            co_return captureAnswer == Capture::authorized;
        };
        access.folderReadable = [this](const QUrl&) {
            ++folderReads;
            return readable;
        };
        // Logs the folder's local path as the prompt and answers with readable.
        access.requestFolder = [this](QUrl folder) -> QCoro::Task<bool> {
            prompts << "folder " + folder.toLocalFile();
            co_return readable;
        };
        // Ignores its arguments. The protectedFolder flag alone decides whether the library folder
        // counts as protected.
        access.protectedLocation = [this](const QString&, const QString&) {
            return protectedFolder ? std::optional(FileSystemKit::ProtectedLocation::documents) : std::nullopt;
        };
        return access;
    }
};

// A relauncher whose launch and terminate fail the test if called. It is used wherever relaunch is
// not exercised.
AppRelauncher idleRelauncher()
{
    AppRelauncher relauncher;
    relauncher.bundleURL = QUrl::fromLocalFile("/opt/corvia/corvia");
    // This process ID and the opener path appear in the expected launch command of the relaunch
    // test.
    relauncher.processID = 4242;
    relauncher.opener = "/usr/bin/setsid";
    relauncher.launch = [](const QUrl&, const QStringList&) { ADD_FAILURE() << "launch not expected"; };
    relauncher.terminate = [] { ADD_FAILURE() << "terminate not expected"; };
    return relauncher;
}

// The library folder that the documents checks receive. Its path is what the expected folder
// prompt shows.
const QUrl libraryFolder = QUrl::fromLocalFile("/home/user/Documents/Corvia");

// before is state() before any request, and afterRequest is what request() returns. prompts is the
// full expected prompt log.
struct Case {
    const char* name;
    P permission;
    std::function<void(ScriptedSystem&)> script;
    S before;
    S afterRequest;
    QStringList prompts;
};

} // namespace

TEST(LivePermissionsTests, DecisionTable)
{
    // In the table, an undecided service whose prompt gets no answer ends denied. A dismissed
    // capture prompt is the only case that stays notDetermined.
    const std::vector<Case> cases {
        { "screen recording granted", P::screenRecording, [](auto& s) { s.screenRecording = true; }, S::granted,
            S::granted, {} },
        { "screen recording ignored prompt", P::screenRecording, [](auto&) {}, S::notDetermined, S::denied,
            { "screen" } },
        { "camera denied", P::camera, [](auto& s) { s.camera = Capture::denied; }, S::denied, S::denied, {} },
        { "camera authorized", P::camera, [](auto& s) { s.camera = Capture::authorized; }, S::granted, S::granted, {} },
        { "camera asked and granted", P::camera, [](auto&) {}, S::notDetermined, S::granted, { "camera" } },
        { "microphone asked and refused", P::microphone, [](auto& s) { s.captureAnswer = Capture::denied; },
            S::notDetermined, S::denied, { "microphone" } },
        { "microphone dismissed", P::microphone, [](auto& s) { s.captureAnswer = Capture::notDetermined; },
            S::notDetermined, S::notDetermined, { "microphone" } },
        { "input granted", P::inputMonitoring, [](auto& s) { s.listen = Listen::granted; }, S::granted, S::granted,
            {} },
        { "input needs relaunch", P::inputMonitoring, [](auto& s) { s.listen = Listen::needsRelaunch; },
            S::needsRelaunch, S::needsRelaunch, {} },
        { "input denied", P::inputMonitoring, [](auto& s) { s.listen = Listen::denied; }, S::denied, S::denied, {} },
        { "input unknown", P::inputMonitoring, [](auto&) {}, S::notDetermined, S::denied, { "listen" } },
        { "accessibility trusted", P::accessibility, [](auto& s) { s.accessibility = true; }, S::granted, S::granted,
            {} },
        { "accessibility ignored prompt", P::accessibility, [](auto&) {}, S::notDetermined, S::denied,
            { "accessibility" } },
        { "documents outside protected places", P::documentsFolder, [](auto& s) { s.protectedFolder = false; },
            S::granted, S::granted, {} },
        { "documents readable", P::documentsFolder, [](auto&) {}, S::notDetermined, S::granted,
            { "folder /home/user/Documents/Corvia" } },
        { "documents unreadable", P::documentsFolder, [](auto& s) { s.readable = false; }, S::notDetermined, S::denied,
            { "folder /home/user/Documents/Corvia" } },
    };
    // Each case gets its own system, suite and provider, so flags and prompts never carry over
    // between cases.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedSystem system;
        test.script(system);
        const QString suite = freshSuite();
        // The settings opener does nothing here. The last argument supplies the library folder.
        LivePermissions permissions(
            system.access(), suite, [](const QUrl&) {}, idleRelauncher(), [] { return libraryFolder; });
        EXPECT_EQ(permissions.state(test.permission), test.before);
        // An undecided Documents folder is not touched before the user was asked.
        EXPECT_EQ(system.folderReads, 0);
        EXPECT_EQ(QCoro::waitFor(permissions.request(test.permission)), test.afterRequest);
        EXPECT_EQ(system.prompts, test.prompts);
        // The asked flag is written exactly when something was asked.
        EXPECT_EQ(defaultsOf(suite).contains(LivePermissions::requestedKey(test.permission)),
            test.before == S::notDetermined);
        // A still-undecided service would be prompted again, so the repeat check runs only for
        // decided outcomes.
        if (test.afterRequest != S::notDetermined) {
            EXPECT_EQ(QCoro::waitFor(permissions.request(test.permission)), test.afterRequest);
            EXPECT_EQ(system.prompts.size(), test.prompts.size()) << "a decided service is never asked again";
        }
    }
}

TEST(LivePermissionsTests, FlagsAreKeyedByCaseNameAndOutliveTheProvider)
{
    // A key is "permissions." plus the enum case name plus "Requested".
    EXPECT_EQ(LivePermissions::requestedKey(P::screenRecording), "permissions.screenRecordingRequested");
    EXPECT_EQ(LivePermissions::requestedKey(P::documentsFolder), "permissions.documentsFolderRequested");

    ScriptedSystem system;
    const QString suite = freshSuite();
    // This pre-set flag marks accessibility as already asked. Untrusted and asked therefore reads
    // denied. screenRecording has no flag and reads notDetermined.
    defaultsOf(suite).setValue("permissions.accessibilityRequested", true);
    // Passing an empty library-folder function means no library folder.
    LivePermissions permissions(system.access(), suite, [](const QUrl&) {}, idleRelauncher(), {});
    EXPECT_EQ(permissions.state(P::accessibility), S::denied);
    EXPECT_EQ(permissions.state(P::screenRecording), S::notDetermined);
    // Without a library folder the application needs no Documents access.
    EXPECT_EQ(permissions.state(P::documentsFolder), S::granted);
    // A service that needs nothing is granted on request without any prompt.
    EXPECT_EQ(QCoro::waitFor(permissions.request(P::documentsFolder)), S::granted);
    EXPECT_TRUE(system.prompts.empty());
}

TEST(LivePermissionsTests, SuitesThatCannotBeOpenedFallBackToTheStandardDefaults)
{
    // Tries a null name, a name that climbs out of its folder, and a dot-leading name.
    for (const QString& badSuite : { QString(), QStringLiteral("../escape"), QStringLiteral(".hidden") }) {
        const QString key = LivePermissions::requestedKey(P::screenRecording);
        // The key is removed first, so each iteration proves its own write.
        Platform::UserDefaults::standard().remove(key);
        ScriptedSystem system;
        LivePermissions permissions(system.access(), badSuite, [](const QUrl&) {}, idleRelauncher(), {});
        // Screen recording is off and its prompt gets no answer, so the request ends denied and
        // sets the flag.
        EXPECT_EQ(QCoro::waitFor(permissions.request(P::screenRecording)), S::denied);
        EXPECT_TRUE(Platform::UserDefaults::standard().boolValue(key)) << badSuite.toStdString();
    }
}

TEST(LivePermissionsTests, SettingsOpenThePrivacyListOfEachService)
{
    ScriptedSystem system;
    QStringList opened;
    LivePermissions permissions(
        system.access(), freshSuite(), [&](const QUrl& url) { opened << url.toString(); }, idleRelauncher(), {});
    // Services are visited in declaration order, which the expected list follows.
    for (auto permission : allCases<SystemPermission>())
        permissions.openSystemSettings(permission);
    const QString prefix = "x-apple.systempreferences:com.apple.preference.security?";
    EXPECT_EQ(opened,
        (QStringList { prefix + "Privacy_ScreenCapture", prefix + "Privacy_Microphone", prefix + "Privacy_Camera",
            prefix + "Privacy_ListenEvent", prefix + "Privacy_Accessibility", prefix + "Privacy_FilesAndFolders" }));
}

namespace {

// Non-null only while captureMessage is installed as the Qt message handler.
std::vector<std::pair<QtMsgType, QString>>* capturedLog = nullptr;

// Keeps only messages of the PermissionKit.permissions category and ignores all others.
void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (capturedLog && QByteArray(context.category) == "PermissionKit.permissions")
        capturedLog->emplace_back(type, message);
}

} // namespace

TEST(LivePermissionsTests, RelaunchSavesTheTokenThenLaunchesAndTerminates)
{
    const QString suite = freshSuite();
    QStringList calls;
    AppRelauncher relauncher = idleRelauncher();
    // The resume record must already exist when launch runs, which proves it is saved before
    // launching.
    relauncher.launch = [&](const QUrl& executable, const QStringList& arguments) {
        EXPECT_TRUE(defaultsOf(suite).contains(RelaunchResume::key)) << "the token is saved before launching";
        // The first two arguments are left out of the comparison. The rest, joined by spaces,
        // follow the executable path.
        calls << executable.toLocalFile() + " " + arguments.mid(2).join(' ');
    };
    relauncher.terminate = [&] { calls << "terminate"; };
    ScriptedSystem system;
    LivePermissions permissions(system.access(), suite, [](const QUrl&) {}, relauncher, {});
    permissions.relaunch(QStringLiteral("resume-me"));
    // terminate comes only after launch returned.
    EXPECT_EQ(calls, (QStringList { "/bin/sh relaunch 4242 /opt/corvia/corvia /usr/bin/setsid", "terminate" }));
    EXPECT_EQ(defaultsOf(suite).value(RelaunchResume::key).toMap().value("token").toString(), "resume-me");
}

TEST(LivePermissionsTests, ALaunchThatFailsIsLoggedAndKeepsTheApplicationRunning)
{
    const QString suite = freshSuite();
    AppRelauncher relauncher = idleRelauncher();
    // The launch throws on every call.
    relauncher.launch = [](const QUrl&, const QStringList&) { throw std::runtime_error("no shell today"); };
    ScriptedSystem system;
    LivePermissions permissions(system.access(), suite, [](const QUrl&) {}, relauncher, {});

    std::vector<std::pair<QtMsgType, QString>> log;
    capturedLog = &log;
    // The previous handler is kept so it can be restored after the two relaunches.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    // Even without a token a launch is attempted. It fails here, so it is logged.
    permissions.relaunch(std::nullopt);
    EXPECT_FALSE(defaultsOf(suite).contains(RelaunchResume::key)) << "no token, no record";
    permissions.relaunch(QStringLiteral("t1"));
    // The handler is restored before any assertion runs.
    qInstallMessageHandler(previous);
    capturedLog = nullptr;

    // Each failed launch logs one message, so two relaunches give two entries. The message carries
    // the exception's text.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].first, QtCriticalMsg);
    EXPECT_EQ(log[0].second, "could not start the relaunch: no shell today");
    // A token saved before the failed launch stays saved.
    EXPECT_EQ(defaultsOf(suite).value(RelaunchResume::key).toMap().value("token").toString(), "t1");
}
