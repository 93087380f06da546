#pragma once

#include <QString>

namespace corvia {

// Shows a file or folder selected in the desktop's file manager: the file manager's D-Bus
// ShowItems call first, and when no file manager answers it, the parent folder opened with the
// desktop's default handler. The library window's other-library alert and the settings window
// reveal the library through it.
class FileManagerReveal {
public:
    // Never fails; true when either way was accepted.
    static bool reveal(const QString& path);
    // The name the file manager shows for the path: its file name, extension included, since
    // Linux file managers show extensions. A trailing slash is ignored.
    static QString displayName(const QString& path);
};

} // namespace corvia
