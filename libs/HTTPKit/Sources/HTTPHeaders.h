#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace HTTPKit {

// Header name to its values. Names of received headers are always lower case.
using HeaderMap = QMap<QString, QStringList>;

// Why `headers` cannot be sent as they are, or none when they can. A name must be a token of
// the HTTP grammar, and no value may hold a control character (a byte below 32, or 127): a
// line break in a value would end the header line there and let the rest of the value pass as
// a header of its own. The reason names the header, never its value, which may be a secret.
std::optional<QString> headerProblem(const HeaderMap& headers);

} // namespace HTTPKit
