#pragma once

#include "ChangeStream.h"

#include <memory>

namespace corvia {

// The library storage's stream of change signals: each element says only "the library folder
// changed, reload it". The store follows it on the GUI thread; the storage feeds it from any
// thread (see ChangeStream for delivery, finishing and ownership).
class PhotoLibraryChanges final : public Platform::ChangeStream {
    Q_OBJECT

public:
    static std::shared_ptr<PhotoLibraryChanges> create();

private:
    PhotoLibraryChanges() = default;
};

} // namespace corvia
