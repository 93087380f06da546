#pragma once

#include "PhotoExportFormat.h"

#include <QByteArray>
#include <QString>

namespace corvia {

// One rendered photo handed to the library storage for export. The storage turns `name` into a
// safe file name and adds the format's extension.
struct ExportedPhoto {
    // The photo's name, or for an export of several photos its 1-based position, a space and
    // its name.
    QString name;
    // The encoded image as the image processor rendered it.
    QByteArray data;
    PhotoExportFormat format = PhotoExportFormat::png;
};

} // namespace corvia
