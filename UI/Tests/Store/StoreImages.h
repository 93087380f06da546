#pragma once

#include <QByteArray>
#include <QSize>

namespace corvia::testing {

// Real encoded photos for the store's tests, made in code.

// A product on a plain light backdrop: a dark rounded box in the middle, which the automatic
// cut-out finds. `shade` varies the product's colour so that photos differ.
QByteArray productPhoto(const char* format = "PNG", QSize size = QSize(320, 240), int shade = 0);
// A bare wall of one colour: nothing stands out, so no subject can be found.
QByteArray blankWall(const char* format = "PNG", QSize size = QSize(320, 240));

} // namespace corvia::testing
