#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace HTTPKit {

// Header name to its values. Names of received headers are always lower case.
using HeaderMap = QMap<QString, QStringList>;

} // namespace HTTPKit
