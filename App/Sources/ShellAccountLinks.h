#pragma once

#include <QUrl>

class QObject;
class QWidget;

namespace corvia {

// Hands a link the application was asked to open in `window` to the account service, which
// shows its handoff alerts on that window; true when the account service took the link, and the
// window then does nothing more with it. Every link but a file is the account service's.
bool routeAccountLink(QObject* account, const QUrl& url, QWidget* window);

// Whether routeAccountLink takes `url`: with an account service, every link but a file.
bool isAccountLink(QObject* account, const QUrl& url);

} // namespace corvia
