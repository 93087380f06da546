#pragma once

#include "RawValueEnum.h"

#include <QColor>
#include <QString>

#include <optional>

namespace HalcyraUI {

// The account screens that can be shown on their own, each identified by its raw value.
enum class HalcyraSheet { signIn, account, apps };

// The sheet named exactly by `raw`; none for any other text, another letter case included.
std::optional<HalcyraSheet> sheetFromString(const QString& raw);
QString toString(HalcyraSheet sheet);

namespace HalcyraLayout {

// The title of `sheet`. Inside the account service's own app the screens are plainly "Account"
// and "Apps"; any other app names the service and the maker instead.
QString title(HalcyraSheet sheet, bool inAccountApp);

// The background of initial avatars: an opaque mid grey.
QColor monogram();

} // namespace HalcyraLayout

} // namespace HalcyraUI

template <> struct Platform::RawValues<HalcyraUI::HalcyraSheet> {
    static constexpr Platform::RawValueTable<HalcyraUI::HalcyraSheet, 3> table { {
        { HalcyraUI::HalcyraSheet::signIn, "signIn" },
        { HalcyraUI::HalcyraSheet::account, "account" },
        { HalcyraUI::HalcyraSheet::apps, "apps" },
    } };
};
