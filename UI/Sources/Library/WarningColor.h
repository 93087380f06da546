#pragma once

#include <QColor>

namespace corvia {

// The orange of the library's warnings (the needs-attention badge, the refused-access note). A
// fixed colour: it reads on light and dark pages alike.
inline QColor warningColor()
{
    return QColor(255, 149, 0);
}

} // namespace corvia
