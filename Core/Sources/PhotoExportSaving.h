#pragma once

#include <QFuture>
#include <QStringList>

#include <stop_token>

namespace corvia {

// Adds exported files to the user's photo collection. When the future finishes without an
// exception every file has been added, in the order given; otherwise it holds the error whose
// text the store shows, or Platform::CancellationError when `stop` was triggered first.
class PhotoExportSaving {
public:
    virtual ~PhotoExportSaving() = default;

    virtual QFuture<void> saveToPhotos(const QStringList& files, std::stop_token stop) = 0;
};

} // namespace corvia
