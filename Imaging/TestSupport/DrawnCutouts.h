#pragma once

#include <QImage>

namespace corvia::synthetic {

// A cut-out product drawn with QPainter: a green glass bottle with a round shoulder and a
// striped label on a transparent 300 × 400 picture, 40 pixels of clear margin on every side so
// that cropping shows. `scale` multiplies every length; 8 gives the size of a photo cut out at
// import. Tests render it against golden images, so its drawing stays as it is.
QImage bottleCutout(int scale = 1);

} // namespace corvia::synthetic
