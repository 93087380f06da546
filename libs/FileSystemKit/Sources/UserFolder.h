#pragma once

#include <QStandardPaths>
#include <QString>

namespace FileSystemKit {

// A user folder such as Documents inside `homeDirectory`. For this user's own home it is the
// folder the desktop has configured (the XDG user directory, which may be translated or moved),
// unless that is the home folder itself; for any other home, and as the fallback, it is
// `homeDirectory`/`defaultName`. The result is cleaned but not resolved.
QString userFolder(QStandardPaths::StandardLocation location, const QString& defaultName, const QString& homeDirectory);

} // namespace FileSystemKit
