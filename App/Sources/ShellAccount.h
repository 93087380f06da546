#pragma once

#include <QObject>
#include <QProcessEnvironment>

#include <memory>

namespace corvia {

// The account service as start-up builds it. The windows only ever hand the account object on
// (to the first-run window, the settings tab and the link routing), so the shell holds it as a
// QObject and never looks inside.
//
// Until the account service is wired in, the application runs without one: no account object
// and no refresh observer.

// Launches the account service for the app identifier "corvia" with no distribution and the
// process environment; null when the application runs without it.
std::shared_ptr<QObject> launchAccount(const QProcessEnvironment& environment);

// Starts refreshing the account every time the application becomes active; the observer stays
// registered while the returned object lives. Null for a null account.
std::shared_ptr<QObject> refreshAccountOnActivation(const std::shared_ptr<QObject>& account);

} // namespace corvia
