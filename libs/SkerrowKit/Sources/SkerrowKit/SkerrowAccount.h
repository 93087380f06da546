#pragma once

#include <QString>

namespace SkerrowKit {

// The account that the account service reports to the diagnostics service.
struct SkerrowAccount {
    // The account's identifier: 1 to 128 UTF-8 bytes (the account service sends a lower-case
    // UUID).
    QString id;
    // Whether the account is a test account.
    bool isTest = false;

    // `id` must satisfy isValid; anything else is a programming error and stops the program.
    // Identifiers read from files are checked with isValid first.
    SkerrowAccount(QString id, bool isTest);

    // True when `id` has 1 to 128 UTF-8 bytes.
    static bool isValid(const QString& id);

    bool operator==(const SkerrowAccount&) const = default;
};

} // namespace SkerrowKit
