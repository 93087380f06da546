#include "HalcyraIdentity.h"

#include "Graphemes.h"

namespace HalcyraUI {

HalcyraIdentity::HalcyraIdentity(const HalcyraKit::HalcyraAccount& account)
{
    const QString name = account.name.value_or(QString()).trimmed();
    if (!name.isEmpty()) {
        title = name;
        email = account.email;
    } else {
        title = account.email;
    }
    // QString's upper-casing applies the full mappings, so one letter may become two.
    initial = Platform::graphemePrefix(title, 1).toUpper();
}

} // namespace HalcyraUI
