#pragma once

#include "EditSnapshot.h"
#include "PhotoFileRenderer.h"

#include <QString>

namespace corvia {

// A photo offered to the share menu. Nothing is rendered when it is made: its file is rendered
// and written only when a share target asks for it. The edit may carry a recipe the editor has
// not saved yet.
struct SharedPhoto {
    // The suggested file name.
    QString name;
    EditSnapshot edit;
    PhotoFileRenderer renderer;

    const QString& suggestedFileName() const { return name; }

    // Renders and writes the shared file: PNG at full canvas size, a new file on every call.
    QCoro::Task<QString> file() const { return renderer.exportFile(name, edit); }
};

} // namespace corvia
