#pragma once

#include "JsonCoding.h"
#include "RawValueEnum.h"

#include <QDateTime>

namespace corvia {

// The earliest date the record format knows: 0001-01-01 in the calendar the records were first
// written with, 63,114,076,800 seconds before the reference date. Records without a creation
// date decode to it, and PhotoLibrary::ordered() treats it as "undated".
QDateTime distantPast();

// The shared coding helpers, under the names the library model's code calls them by.
using Platform::allCases;
using Platform::decodeOptional;
using Platform::decodeOr;
using Platform::decodeRequired;
using Platform::fromString;
using Platform::toString;

} // namespace corvia
