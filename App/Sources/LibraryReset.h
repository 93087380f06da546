#pragma once

#include <QString>

namespace corvia {

// Deletes the library package before an interface test starts from a clean state. The package
// path comes from the environment, so it may name a folder the user cares about, or a link to
// one: the package goes only when it is plainly a library and nothing else, and a link is
// never followed. Anything else is left whole and start-up goes on with it.
class LibraryReset {
public:
    enum class Outcome {
        // Nothing was at the path.
        absent,
        // The package and everything in it are gone.
        removed,
        // The path is a link, not a folder, or holds something that is not the library's own:
        // nothing was deleted.
        refused,
        // Deleting began but an entry would not go; what remains was left in place.
        failed,
    };

    // Removes `package` when it holds only a library's own entries: the folders Photos,
    // Templates and Assets (real folders holding files or links, no subfolders), Settings.json
    // and the settings records kept aside as damaged. Every refusal and failure is logged.
    static Outcome reset(const QString& package);
};

} // namespace corvia
