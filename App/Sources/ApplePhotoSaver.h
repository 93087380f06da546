#pragma once

#include "PhotoExportSaving.h"
#include "SerialQueue.h"

#include <QString>

#include <chrono>

namespace corvia {

// Adds finished exports to the user's photo collection. On this system that collection is the
// user's Pictures folder: every call copies its files, in the order given, into the folder
// "Corvia" there. Files already in the folder are never overwritten; a name that is taken gets
// a number ("Mug 2.png"). One call is all or nothing, like one change to a photo library: when
// any copy fails, the copies this call made are removed again and the error is thrown. The
// exported files themselves are never moved or deleted. Each copy is written under a hidden
// name first and takes its own name only once complete, so a process that dies mid-copy never
// leaves a partial photo in the folder. The hidden copies such a process left behind are removed
// by a later call: only files in that folder, named exactly as the hidden copies are named, and
// older than a day, which no copy still being written can be.
class ApplePhotoSaver final : public PhotoExportSaving {
public:
    // How old a hidden copy must be before a later call counts it as left behind.
    static constexpr std::chrono::hours leftoverAge { 24 };

    // `picturesFolder` defaults to the user's Pictures folder.
    explicit ApplePhotoSaver(QString picturesFolder = {});
    ~ApplePhotoSaver() override;

    QFuture<void> saveToPhotos(const QStringList& files, std::stop_token stop) override;

    // The folder the files are added to.
    QString destinationFolder() const;

    static QString accessDeniedText();

private:
    void save(const QStringList& files, const std::stop_token& stop) const;

    QString m_picturesFolder;
    Platform::SerialQueue m_queue { QStringLiteral("com.vexlo.corvia.photo-saver") };
};

} // namespace corvia
