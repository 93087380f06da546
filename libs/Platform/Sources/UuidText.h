#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace Platform {

// The one text form of an identifier used everywhere (records, file names, logs,
// accessibility identifiers): upper-case hexadecimal with hyphens and no braces.
QString uuidText(const QUuid& uuid);

// Reads an identifier in either case, with or without braces; none for anything else,
// including the null identifier's malformed look-alikes.
std::optional<QUuid> uuidFromText(const QString& text);

} // namespace Platform
