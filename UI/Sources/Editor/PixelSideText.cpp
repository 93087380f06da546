/*
 * Reads one side of a typed pixel size, yielding 0 for unreadable text and clamping anything
 * beyond int to its nearest end.
 */
#include "PixelSideText.h"

#include "DecimalInteger.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace corvia {

int pixelSideFromText(QStringView text)
{
    const std::int64_t value = Platform::parseDecimalInteger(text).value_or(0);
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace corvia
