#include "ShellAccountLinks.h"

#include "Halcyra.h"
#include "HalcyraAppKitLinks.h"
#include "HalcyraLinkIntake.h"

namespace corvia {

bool isAccountLink(QObject* account, const QUrl& url)
{
    // Files keep going to the import; every other link is the account service's to judge.
    return qobject_cast<HalcyraKit::Halcyra*>(account) && !url.isLocalFile();
}

bool routeAccountLink(QObject* account, const QUrl& url, QWidget* window)
{
    if (!isAccountLink(account, url))
        return false;
    auto* halcyra = qobject_cast<HalcyraKit::Halcyra*>(account);
    if (window)
        HalcyraUI::halcyraLinks(window, *halcyra);
    HalcyraUI::HalcyraLinkIntake::of(*halcyra).intake(url);
    return true;
}

} // namespace corvia
