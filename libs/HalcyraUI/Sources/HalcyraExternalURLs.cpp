/*
 * Picks how account views open outside links. When the account object's opener is the fixture
 * opener, a link goes into that opener and the log instead of to the desktop. Otherwise the
 * caller's action, QDesktopServices by default, is returned unchanged.
 */
#include "HalcyraExternalURLs.h"

#include "FixtureAppOpener.h"
#include "Halcyra.h"

#include "UnifiedLog.h"

#include <QDesktopServices>
#include <QPointer>

namespace HalcyraUI::HalcyraExternalURLs {

namespace {

const QLoggingCategory& fixtureURLsLog()
{
    return Platform::logCategory(QStringLiteral("dev.trevik.HalcyraUI"), QStringLiteral("fixture-urls"));
}

} // namespace

void openWithDesktop(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

OpenURLAction externalURLAction(HalcyraKit::Halcyra& halcyra, OpenURLAction action)
{
    if (!dynamic_cast<HalcyraKit::FixtureAppOpener*>(&halcyra.opener()))
        return action;
    // Held as a QPointer, so the returned action, which may outlive the account object, does
    // nothing once that object is gone.
    return [halcyra = QPointer<HalcyraKit::Halcyra>(&halcyra)](const QUrl& url) {
        if (!halcyra)
            return;
        // The fixture opener records the URL before its task returns, so nothing needs awaiting.
        halcyra->opener().openInBrowser(url);
        qCInfo(fixtureURLsLog(), "Halcyra opened %s", qUtf8Printable(url.toString(QUrl::FullyEncoded)));
    };
}

void openExternalURL(HalcyraKit::Halcyra& halcyra, const QUrl& url, OpenURLAction action)
{
    externalURLAction(halcyra, std::move(action))(url);
}

} // namespace HalcyraUI::HalcyraExternalURLs
