#pragma once

#include <QString>

namespace corvia {

// The application's own folder for temporary files: the export folder "Exports" and the inbox
// "Received" live in it. It is the per-user private folder of Platform (under $XDG_RUNTIME_DIR,
// else the system temporary folder) named "com.vexlo.corvia", so other users on the machine
// can neither read our exports nor plant links where we write. Computed on every call; the
// folder itself is created (mode 0700) when missing, and Platform::TemporaryFolderError is
// thrown when an existing one is not safely ours.
struct AppTemporaryFolder {
    static QString identifier() { return QStringLiteral("com.vexlo.corvia"); }
    static QString path();
};

} // namespace corvia
