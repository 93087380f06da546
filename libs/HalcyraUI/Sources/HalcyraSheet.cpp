/*
 * Maps sheets to and from their raw names through the shared raw-value table declared with the
 * enum, and gives each sheet its translated title and the avatar background colour.
 */
#include "HalcyraSheet.h"

#include <QCoreApplication>

namespace HalcyraUI {

std::optional<HalcyraSheet> sheetFromString(const QString& raw)
{
    return Platform::fromString<HalcyraSheet>(raw);
}

QString toString(HalcyraSheet sheet)
{
    return Platform::toString(sheet);
}

namespace HalcyraLayout {

QString title(HalcyraSheet sheet, bool inAccountApp)
{
    switch (sheet) {
    case HalcyraSheet::signIn:
        return QCoreApplication::translate("HalcyraLayout", "Sign In to Halcyra");
    case HalcyraSheet::account:
        // Inside the account app the plain word; elsewhere the service's name.
        return inAccountApp ? QCoreApplication::translate("HalcyraLayout", "Account")
                            : QCoreApplication::translate("HalcyraLayout", "Halcyra");
    case HalcyraSheet::apps:
        return inAccountApp ? QCoreApplication::translate("HalcyraLayout", "Apps")
                            : QCoreApplication::translate("HalcyraLayout", "Vexlo Apps");
    }
    // Reached only for a value outside the three sheets; gives an empty title.
    return {};
}

QColor monogram()
{
    return QColor::fromRgbF(0.45f, 0.45f, 0.45f, 1.0f);
}

} // namespace HalcyraLayout

} // namespace HalcyraUI
