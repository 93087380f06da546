#pragma once

#include "PhotoImport.h"

#include <QFuture>
#include <QList>

#include <functional>

namespace corvia {

// Loads the application's sample photos as import items, in their fixed order. The application
// hands one to the library window, which passes it down to the empty-library page; the
// interface modules never link the application's resources themselves. The future fails with
// the loader's error (a missing sample names itself in what()) and then holds no items.
using SamplePhotoLoader = std::function<QFuture<QList<PhotoImport>>()>;

} // namespace corvia
