#pragma once

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

namespace HalcyraKit {

// How the account core opens one of the maker's other apps: hands a sign-in link to the app when
// it is installed here, or shows a page in the browser. Used from the GUI thread; nothing is
// thrown, a failure is a false answer or nothing at all.
class HalcyraAppOpening {
public:
    virtual ~HalcyraAppOpening() = default;

    // Opens `url` with the installed app whose bundle identifier is `bundleID`. False when no
    // such app is installed or it cannot be started with the URL; the browser is then not tried
    // here, the caller decides what to show instead.
    virtual QCoro::Task<bool> openInstalled(QUrl url, QString bundleID) = 0;

    // Opens `url` with the desktop's default handler, the browser for a web link. A URL that
    // nothing opens is silently ignored.
    virtual QCoro::Task<> openInBrowser(QUrl url) = 0;
};

} // namespace HalcyraKit
