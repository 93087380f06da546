/*
 * Turns on coverage-flush support in test mode. start() first starts the menu bridge and hands the
 * coverage runtime the profile file the environment names. It then observes flush requests on the
 * bus. The registration lives in a static QPointer that doubles as the started flag. Each request
 * is answered by writing the profile and posting the reply with the same requestId.
 */
#include "AXCoverageBridge.h"

#include "AXZuzezev.h"
#include "MenuTrackingBridge.h"
#include "UITestCoverageProfile.h"

#include <QCoreApplication>
#include <QPointer>

namespace AXTestSupport::AXCoverageBridge {

namespace {

QPointer<QObject>& flushRegistration()
{
    // QPointer becomes null when the observer is deleted, for example together with the
    // application object. isStarted() then turns false, and a later start() registers again.
    static QPointer<QObject> registration;
    return registration;
}

} // namespace

void startIfUITestMode()
{
    if (!AXZuzezev::isActive())
        return;
    start();
}

bool isStarted()
{
    return !flushRegistration().isNull();
}

void start()
{
    // The menu bridge is started before the guards below; it keeps its own once-only check.
    MenuTrackingBridge::start();
    auto* app = QCoreApplication::instance();
    if (!app || isStarted())
        return;
    if (const auto profileFile = UITestCoverageProfile::profileFileFromEnvironment(std::nullopt))
        UITestCoverageProfile::configure(*profileFile);
    // observe() returns null when the session bus is unreachable. The flag then stays false, so a
    // later start() tries again.
    flushRegistration() = UITestBridgeBus::observe(UITestBridgeBus::flushCoverageProfile, handleFlushRequest, app);
}

void handleFlushRequest(const UITestBridgeBus::UserInfo& userInfo)
{
    const auto requestId = UITestBridgeBus::stringValue(userInfo, QStringLiteral("requestId"));
    if (!requestId)
        return;
    // Without a string "profileFile", writeFile falls back to the environment's profile file.
    const auto profileFile = UITestBridgeBus::stringValue(userInfo, QStringLiteral("profileFile"));
    const bool success = UITestCoverageProfile::writeFile(profileFile);
    UITestBridgeBus::post(UITestBridgeBus::coverageProfileFlushed,
        { { QStringLiteral("requestId"), *requestId },
            { QStringLiteral("success"), success ? QStringLiteral("true") : QStringLiteral("false") } });
}

} // namespace AXTestSupport::AXCoverageBridge
