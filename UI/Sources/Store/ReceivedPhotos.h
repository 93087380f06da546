#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace corvia {

// Photos received by a drop or a paste, as copies in the application's own inbox: the files
// the sender offered may be temporary, so they are copied before the drop ends and imported
// from there. `files` holds the inbox copies in the order they were copied.
struct ReceivedPhotos {
    QStringList files;

    // What a drop of a folder delivers: the images PhotoImport::files finds in it, copied into
    // one new inbox batch in that order.
    static ReceivedPhotos fromFolder(const QString& folder);
    // What a drop of one image file delivers: its copy in a new inbox batch.
    static ReceivedPhotos fromImage(const QString& path);

    // The staging folder "Received" inside the application's temporary folder. Each receipt
    // gets a batch folder named by a new UUID, and each file of the batch a numbered folder
    // ("0", "1", ...) holding the copy under the source's file name, so two files of the same
    // name never meet: <temporary>/Received/<UUID>/<index>/<file name>. The inbox holds copies
    // the application owns; sources are never moved or changed.
    struct Inbox {
        static QString root();

        // Copies the files into a new batch and returns the copies, in input order. Throws
        // PhotoError::processing naming what could not be created or copied; copies made so
        // far are left for clear() to remove. An empty input leaves an empty batch folder.
        static QStringList keep(const QStringList& paths);
        // Writes pasted image bytes as <batch>/0/<name> and returns its path; throws as keep.
        static QString keep(const QByteArray& data, const QString& name);
        // Removes the batch folders of these copies (each once); paths whose batch is not in
        // the inbox are left alone. Errors are ignored.
        static void discard(const QStringList& paths);
        // Removes the whole inbox: called once at start-up, before the store exists, so
        // batches whose import never finished do not pile up. Errors are ignored.
        static void clear();
    };

    bool operator==(const ReceivedPhotos&) const = default;
};

} // namespace corvia
