#pragma once

#include <QUrl>

class QObject;
class QWidget;

namespace corvia {

// Hands a link the application was asked to open in `window` to the account service, which
// shows its handoff alerts on that window; true when the account service took the link, and the
// window then does nothing more with it. Until the account links are wired in it takes none.
bool routeAccountLink(QObject* account, const QUrl& url, QWidget* window);

} // namespace corvia
