#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace Platform {

// Hands a link to the program the desktop has for it: xdg-open, which finds the user's browser
// for a web link and their e-mail program for a mailto: link. Starting xdg-open says nothing
// about the link yet (QDesktopServices::openUrl reports only that start); xdg-open tells by
// its exit status, once it has looked, whether a program took the link. `answered` is called
// on the calling thread, once: false when the program could not be started or ended with a
// failure (no handler for the link, a handler that failed), true when it ended well. A handler
// xdg-open runs in the foreground (a browser it had to start itself) keeps it running: then
// the answer comes only when that handler ends, or never. The calling thread needs an event
// loop. `program` stands in for xdg-open in tests.
void handOffLink(const QUrl& url, std::function<void(bool taken)> answered, const QString& program = {});

} // namespace Platform
