#pragma once

#include "Command.h"

#include <QSet>
#include <QString>

#include <optional>

namespace SkerrowKit {

// The rules an event must pass before it is recorded. Names and keys are plain ASCII: every
// character must be a single byte from a small set, so anything outside ASCII (an accented
// letter, an emoji, a combining mark) is refused, and so is a carriage return + line feed.
// Lengths count UTF-8 bytes. Pure functions, callable from any thread.
namespace EventNameRules {

inline constexpr qsizetype maxNameBytes = 128;
inline constexpr qsizetype maxKeyBytes = 128;
inline constexpr std::size_t maxAttributes = 100;
inline constexpr qsizetype maxStringValueBytes = 4096;

// Why an event was refused.
struct Rejection {
    enum class Kind { invalidKey, invalidName, notAllowed, tooManyAttributes };
    Kind kind;
    // The first key that broke the key rule (invalidKey only).
    QString key;
    bool operator==(const Rejection&) const = default;
};

// One or more segments joined by ".", each [a-z][a-z0-9_]*, 1 to 128 bytes in all.
bool isValidName(const QString& name);
// [a-z][a-z0-9_.]*, 1 to 128 bytes.
bool isValidKey(const QString& key);

// The first problem, checked in this order: the name, the allow-list (skipped when `allowed`
// is none), the number of attributes, the keys. Values are not examined.
std::optional<Rejection> validate(
    const QString& name, const Attributes& attributes, const std::optional<QSet<QString>>& allowed);

// The same attributes with every text value cut to 4,096 UTF-8 bytes at a character boundary.
Attributes sanitize(Attributes attributes);

} // namespace EventNameRules

} // namespace SkerrowKit
