#pragma once

#include "PhotoStore.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>
#include <optional>

namespace corvia::testing {

// The store over the real image processor, and real encoded photos made in code for it.

// A product on a plain light backdrop: a dark rounded box in the middle, which the automatic
// cut-out finds. `shade` varies the product's colour so that photos differ.
// The image's bytes in the given format ("PNG", "JPEG", ...) at the given quality.
QByteArray encoded(const QImage& image, const char* format, int quality = 90);

QByteArray productPhoto(const char* format = "PNG", QSize size = QSize(320, 240), int shade = 0);
// A bare wall of one colour: nothing stands out, so no subject can be found.
QByteArray blankWall(const char* format = "PNG", QSize size = QSize(320, 240));

// A store over `storage` and the real image processor, with Documents access granted and its
// library opened; `saver` is its photo saver, if any.
std::unique_ptr<PhotoStore> openStoreWithProcessor(
    std::shared_ptr<PhotoLibraryStorage> storage, std::shared_ptr<PhotoExportSaving> saver = nullptr);

} // namespace corvia::testing
