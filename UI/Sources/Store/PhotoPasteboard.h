#pragma once

#include "PhotoItem.h"
#include "ReceivedPhotos.h"

#include <QList>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace corvia {

// Library photos on the system clipboard, and photos read back from it. It keeps no state and
// works on the clipboard of the running QGuiApplication, on the GUI thread only.
//
// What it writes: the rendered PNG files of the copied photos as file URLs (text/uri-list), in
// library order; when exactly one photo is copied, also that file's bytes as image/png, after
// the URL. What it reads: local file URLs of images and folders first; failing those, image
// data in the first of imageTypes() that the clipboard holds.
struct PhotoPasteboard {
    // The image data types read, in order of preference: PNG, TIFF, JPEG and HEIC (which
    // freedesktop.org names image/heif; both names are read).
    static QStringList imageTypes();

    // Empties the clipboard at once, then renders and writes each item's file one after
    // another off the GUI thread (PhotoItem::file). Any render, read or export error is thrown
    // at once and the clipboard stays empty. When all files exist and nothing else has written
    // to the clipboard meanwhile, the files are put on it; otherwise the newer content is left
    // in place and nothing is written. A failed read-back of a single file only drops its PNG
    // bytes.
    static QCoro::Task<> copy(QList<PhotoItem> items);

    // The photos on the clipboard as one receipt in the inbox, or nothing. File URLs of images
    // and folders win: their images (PhotoImport::files) are copied into the inbox, and when
    // there are none the result is empty even if image data is present too. Otherwise image
    // data is written as "Pasted Photo.<extension of its type>" (png when the type has none).
    // Inbox errors are thrown; what the clipboard cannot deliver counts as absent.
    static QList<ReceivedPhotos> received();

    // Whether Paste has something to work on: a file URL of an image or folder, or image data.
    // It neither expands folders nor copies anything, so it may be true while received()
    // finds nothing (a folder without images).
    static bool holdsPhotos();
};

} // namespace corvia
