#pragma once

#include "HalcyraAccount.h"

#include <QString>

#include <optional>

namespace HalcyraUI {

// Who is signed in, as the account screens show it: the account's name when it has one worth
// showing (surrounding white space and line breaks removed), else its e-mail address; the
// address as a second line only under a name; and the letter of the initial avatar.
struct HalcyraIdentity {
    QString title;
    std::optional<QString> email;
    // The first user-perceived character of the title, fully upper-cased (a sharp s becomes
    // "SS"); empty when the title is.
    QString initial;

    explicit HalcyraIdentity(const HalcyraKit::HalcyraAccount& account);

    // What assistive technology reads as the header's value: the address under the name, or
    // nothing when the title is the address itself.
    QString details() const { return email.value_or(QString()); }

    bool operator==(const HalcyraIdentity&) const = default;
};

} // namespace HalcyraUI
