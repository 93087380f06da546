#pragma once

#include "PhotoReference.h"
#include "ReceivedPhotos.h"

#include <QList>
#include <QMimeData>
#include <QStringList>

#include <variant>

namespace corvia {

// What a template accepts when something is dropped on it: a photo of this library, or image
// files and folders from outside, already copied into the inbox.
using TemplateDrop = std::variant<PhotoReference, ReceivedPhotos>;

// The drops that `data` delivers, one per dropped item. Photo references come first: a photo
// dragged from the grid also offers its rendered file, but arrives as the library photo it is.
// Otherwise every local folder delivers the images found in it and every local image file its
// copy (ReceivedPhotos::fromFolder, fromImage); other URLs deliver nothing. Blocking, since the
// files are copied before it returns; a failed copy is thrown as PhotoError and fails the drop,
// and the copies made for the items before it are removed from the inbox.
QList<TemplateDrop> templateDrops(const QMimeData& data);

// The local files and folders among the URLs of `data` that could hold photos: folders, and
// files of an image type; in their order. Other URLs, and files of other types, are left out.
QStringList photoFileUrls(const QMimeData& data);

} // namespace corvia
