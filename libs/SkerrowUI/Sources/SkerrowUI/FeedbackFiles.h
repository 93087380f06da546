#pragma once

#include <QString>

#include <stdexcept>

namespace SkerrowUI {

class FeedbackFilesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the feedback window's working files live: pasted and dropped data before it is
// prepared, and the prepared attachments of each report. Everything sits in one root inside the
// user's private temporary folder (the system temporary folder is shared between users here),
// holds nothing a later run needs, and is cleared of what ended processes left behind.
namespace FeedbackFiles {

// A folder of scratch files. A plain value, usable from any thread.
struct Directory {
    QString path;

    // A new file path in this folder named after a fresh identifier, with `extension` (given
    // without its dot). Touches nothing on disk.
    QString file(const QString& extension) const;
    // Deletes the folder with everything in it, never following a link out of it. Failures,
    // a folder that was never made included, are ignored.
    void remove() const;

    bool operator==(const Directory&) const = default;
};

// "SkerrowFeedback/<application identifier>" inside the private temporary folder. Throws
// Platform::TemporaryFolderError when that folder belongs to someone else.
QString root();
// "<pid>-incoming" in the root, the same for the whole process; where pasted and dropped data
// is written before preparation.
Directory incoming();
// A new report folder "<pid>-<identifier>" in the root, not yet created. The first call in a
// process starts the sweep of the root on a worker thread; no later call sweeps again.
Directory makeDirectory();
// Returns once the sweep started by the first makeDirectory has finished; at once when none
// was started yet.
void waitForSweep();
// Creates the folder that will hold `file`, with missing intermediate folders. Throws
// FeedbackFilesError when that fails.
void prepareParent(const QString& file);

// Removes from `root` every entry whose name begins with the decimal identifier of a process
// that no longer runs ("<pid>" or "<pid>-…"); entries of this process, of running processes
// and with any other name stay. Ignores every failure. makeDirectory starts it once per process.
void sweep(const QString& root);

} // namespace FeedbackFiles

} // namespace SkerrowUI
