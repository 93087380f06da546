#pragma once

#include "MenuTracking.h"
#include "UITestBridgeBus.h"

// Tells the interface-test runner when no menu is open. An application-wide event filter counts
// the menus (QMenu) that show and hide; a runner's "awaitMenuTrackingEnd" request is answered
// with "menuTrackingEnded" at once when none is open, otherwise when the last one closes.
namespace AXTestSupport::MenuTrackingBridge {

// The one count of open menus in this process, created on first use.
MenuTracking& tracking();

// Installs the menu filter on the application and observes the runner's requests. Runs once per
// application object; later calls do nothing. Needs the application object.
void start();

// Whether start() has registered its observers.
bool isStarted();

// Answers one "awaitMenuTrackingEnd" request. A request without a string "requestId" is dropped;
// one whose string "pid" names another process is not for us (a "pid" that is not a string
// addresses every process).
void handleAwaitRequest(const UITestBridgeBus::UserInfo& userInfo);

} // namespace AXTestSupport::MenuTrackingBridge
