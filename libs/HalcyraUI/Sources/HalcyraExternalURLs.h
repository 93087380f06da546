#pragma once

#include <QUrl>

#include <functional>

namespace HalcyraKit {
class Halcyra;
}

namespace HalcyraUI {

// How the account views open a link outside the application.
namespace HalcyraExternalURLs {

using OpenURLAction = std::function<void(const QUrl&)>;

// The desktop's handler for `url` (the browser for a web link).
void openWithDesktop(const QUrl& url);

// The action the account views use: in the account service's fixture world (its opener is the
// test opener) every URL is recorded by that opener, logged as "Halcyra opened <url>" and opened
// nowhere; otherwise `action` itself.
OpenURLAction externalURLAction(HalcyraKit::Halcyra& halcyra, OpenURLAction action = openWithDesktop);

// Opens `url` through externalURLAction().
void openExternalURL(HalcyraKit::Halcyra& halcyra, const QUrl& url, OpenURLAction action = openWithDesktop);

} // namespace HalcyraExternalURLs

} // namespace HalcyraUI
