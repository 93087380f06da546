#pragma once

#include <QString>

namespace corvia {

// The one naming rule for photos and templates: white space and line breaks are trimmed from
// both ends; a name with nothing left becomes `fallback`; a longer name keeps its first 80
// user-perceived characters, so an accent or an emoji is never cut in half.
QString cleanName(const QString& name, const QString& fallback);

} // namespace corvia
