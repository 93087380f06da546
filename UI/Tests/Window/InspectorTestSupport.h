#pragma once

#include "PhotoProject.h"

namespace corvia::testing {

// Gives the photo a cut-out as one more edit, so that edits to any background find the subject
// ready and need no image work from the test processor.
inline void giveCutout(PhotoProject& photo)
{
    EditSnapshot edit = photo.edit;
    edit.cutoutAsset = photo.name + QStringLiteral("-cutout.png");
    photo.update(edit);
}

} // namespace corvia::testing
