#pragma once

#include "HalcyraAppShelf.h"

#include <QDateTime>
#include <QList>

namespace HalcyraUI {

class AppRow;
class HalcyraForm;
class HalcyraFormSection;

// The sections of a shelf in a form: "Your apps" when the account has used any, then
// "Discover" when any are left; nothing at all for an empty shelf. Rows are stacked at
// accessibility text sizes.
struct AppShelfSections {
    HalcyraKit::HalcyraAppShelf shelf;

    // Adds the sections to `form`; returns them, top to bottom.
    QList<HalcyraFormSection*> addTo(HalcyraForm& form, const QDateTime& now, bool stacked) const;
};

} // namespace HalcyraUI
