#pragma once

#include <QObject>
#include <QProcessEnvironment>

#include <functional>
#include <memory>

namespace HalcyraKit {
class Halcyra;
}

namespace corvia {

// The account service as start-up builds it. The windows only ever hand the account object on
// (to the first-run window, the settings tab and the link routing), so the shell holds it as a
// QObject and never looks inside.

// Launches the account service for the app identifier "corvia" with no distribution and the
// process environment; null when the application runs without it.
std::shared_ptr<QObject> launchAccount(const QProcessEnvironment& environment);

// Makes the account object, unstarted, from the process environment.
using AccountMaker = std::function<std::unique_ptr<HalcyraKit::Halcyra>(const QProcessEnvironment&)>;

// Lets a test build of the application make its account object over an in-memory service; a
// program that links no such service (`corvia` itself) never calls it. launchAccount then
// identifies and starts that object exactly as it would the production one, so the rest of the
// application runs unchanged. Called before start-up, from a static initialiser.
void replaceAccountMaker(AccountMaker maker);

// Starts refreshing the account every time the application becomes active; the observer stays
// registered while the returned object lives. Null for a null account.
std::shared_ptr<QObject> refreshAccountOnActivation(const std::shared_ptr<QObject>& account);

} // namespace corvia
