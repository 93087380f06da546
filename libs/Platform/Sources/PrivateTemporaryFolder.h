#pragma once

#include <QString>

#include <stdexcept>

namespace Platform {

class TemporaryFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The application's temporary folder, private to the current user: "<identifier>" inside
// $XDG_RUNTIME_DIR when that is set, else "<identifier>-<uid>" inside the system temporary
// folder. It is created with mode 0700 when missing. An existing folder is used only when
// it is a real directory (not a link) owned by this user; its mode is then tightened to
// 0700. Anything else throws TemporaryFolderError, because a folder another user controls
// could read our exports or plant links where we write.
QString privateTemporaryFolder(const QString& identifier = QStringLiteral("com.vexlo.corvia"));

// The same check for a given path, for callers and tests that choose the location.
QString ensurePrivateFolder(const QString& path);

} // namespace Platform
