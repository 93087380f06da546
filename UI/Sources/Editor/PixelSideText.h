#pragma once

#include <QStringView>

namespace corvia {

// One side of a typed pixel size: the strict decimal reading, 0 for text that is not a whole
// number, and a number beyond the range of int held at that range's nearest end. Clamping keeps
// a huge entry huge, so validation refuses it, where a narrowing cast could wrap it into range
// (4294968296 would become 1000, a size that passes).
int pixelSideFromText(QStringView text);

} // namespace corvia
