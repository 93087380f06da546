#pragma once

#include "PhotoImport.h"
#include "SerialQueue.h"

#include <QFuture>
#include <QList>
#include <QString>

namespace corvia {

// The two sample product photos the application carries among its resources, for a new user
// to try it without photos of their own: "Studio sneaker" (SampleSneaker.png) and then
// "Everyday mug" (SampleMug.png). The library window receives a SamplePhotoLoader that calls
// load() on the shared instance.
class SamplePhotos {
public:
    // The resource folder the build packs the samples into.
    static QString resourceFolder() { return QStringLiteral(":/samples"); }

    // `folder` holds the sample files; tests point it elsewhere.
    explicit SamplePhotos(QString folder = resourceFolder());
    ~SamplePhotos();

    SamplePhotos(const SamplePhotos&) = delete;
    SamplePhotos& operator=(const SamplePhotos&) = delete;

    // The instance the application uses, made on first use.
    static SamplePhotos& shared();

    // Reads the samples, in order, into import items holding each file's bytes as stored
    // (the import decodes them). Nothing is cached: every call reads the files again. A
    // missing or unreadable sample fails the whole load with PhotoError naming the file, and
    // no items are returned. Runs on its own queue, one call after another.
    QFuture<QList<PhotoImport>> load();

private:
    QList<PhotoImport> read() const;

    QString m_folder;
    Platform::SerialQueue m_queue { QStringLiteral("com.vexlo.corvia.sample-photos") };
};

} // namespace corvia
