#include "ShellAccountLinks.h"

#include "Halcyra.h"
#include "HalcyraAppKitLinks.h"
#include "HalcyraLinkIntake.h"

namespace corvia {

bool routeAccountLink(QObject* account, const QUrl& url, QWidget* window)
{
    auto* halcyra = qobject_cast<HalcyraKit::Halcyra*>(account);
    // Files keep going to the import; every other link is the account service's to judge.
    if (!halcyra || url.isLocalFile())
        return false;
    if (window)
        HalcyraUI::halcyraLinks(window, *halcyra);
    HalcyraUI::HalcyraLinkIntake::of(*halcyra).intake(url);
    return true;
}

} // namespace corvia
