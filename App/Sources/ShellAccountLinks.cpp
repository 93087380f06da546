#include "ShellAccountLinks.h"

namespace corvia {

bool routeAccountLink(QObject*, const QUrl&, QWidget*)
{
    return false;
}

} // namespace corvia
