#pragma once

#include "UITestBridgeBus.h"

// The application's one entry point into interface-test support: in test mode it starts the
// menu-tracking handshake and answers the runner's coverage-flush requests.
namespace AXTestSupport::AXCoverageBridge {

// Called once, as the last step of start-up. Outside test mode (see AXZuzezev) it does nothing
// at all; in test mode it starts both bridges, each at most once per process, however often it
// is called.
void startIfUITestMode();

// What startIfUITestMode does in test mode: starts the menu bridge, hands the runtime the
// profile file the environment names, and observes "flushCoverageProfile". Needs the
// application object.
void start();

// Whether the flush requests are observed.
bool isStarted();

// Answers one "flushCoverageProfile" request with "coverageProfileFlushed" carrying the
// request's "requestId" and "success" "true" or "false". A request without a string "requestId"
// is dropped without a reply; a string "profileFile" overrides the environment's profile file.
void handleFlushRequest(const UITestBridgeBus::UserInfo& userInfo);

} // namespace AXTestSupport::AXCoverageBridge
