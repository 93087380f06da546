#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>

namespace Platform {

// Reads a whole decimal number the strict way that version components, push-back headers and
// typed pixel sizes need: an optional leading "+" or "-", then ASCII digits only. Anything else (blanks, a
// fraction, letters, no digits) or a value outside 64 bits gives none.
std::optional<std::int64_t> parseDecimalInteger(QStringView text);

} // namespace Platform
