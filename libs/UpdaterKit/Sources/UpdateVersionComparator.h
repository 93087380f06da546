#pragma once

#include <QString>

#include <compare>

namespace UpdaterKit {

// The update framework's order of version strings, used wherever one build is asked to be
// newer than another.
//
// A version is read as runs: a run of ASCII digits is a number, a run of anything else is text
// ("1.10b2" is 1, ".", 10, "b", 2). Runs are compared in step: numbers by value, at any length
// and with leading zeros ignored, so "1.010" equals "1.10" and a 40-digit build never
// overflows; text by its UTF-16 code units. A version that starts with text is read as if it
// started with the number 0. When one version runs out, its missing runs count as zero: a
// number 0 against a number, the separator "." against text. So "1.0" equals "1.0.0" and
// "1" equals "1.0", "1.0" is older than "1.0.1", and "1.0b1" is newer than "1.0" (the text
// "b" sorts after the implicit "."). The empty string equals "0".
//
// Versions that are equal by this order need not be the same text, hence a weak ordering.
class UpdateVersionComparator {
public:
    static std::weak_ordering compare(const QString& lhs, const QString& rhs);
};

} // namespace UpdaterKit
