/*
 * Turns an app shelf into form sections, each holding one AppRow per app and appended to the form
 * in order.
 */
#include "AppShelfSections.h"

#include "AppRow.h"
#include "HalcyraForm.h"

#include <QCoreApplication>

namespace HalcyraUI {

QList<HalcyraFormSection*> AppShelfSections::addTo(HalcyraForm& form, const QDateTime& now, bool stacked) const
{
    QList<HalcyraFormSection*> added;
    const auto addSection
        = [&](const QString& header, const QString& name, const QList<HalcyraKit::HalcyraAppInfo>& apps) {
              // An empty list adds neither a header nor a section. Example: no used apps and three
              // to discover returns one section, "halcyra.apps.discover", holding three rows.
              if (apps.isEmpty())
                  return;
              auto* section = new HalcyraFormSection;
              section->setObjectName(name);
              section->setHeaderText(header);
              for (const HalcyraKit::HalcyraAppInfo& app : apps)
                  section->addRow(new AppRow(app, now, stacked));
              form.addSection(section);
              added.append(section);
          };
    addSection(
        QCoreApplication::translate("HalcyraAppsView", "Your apps"), QStringLiteral("halcyra.apps.used"), shelf.used());
    addSection(QCoreApplication::translate("HalcyraAppsView", "Discover"), QStringLiteral("halcyra.apps.discover"),
        shelf.discover());
    return added;
}

} // namespace HalcyraUI
