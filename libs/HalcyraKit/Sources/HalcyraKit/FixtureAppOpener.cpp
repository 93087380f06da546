/*
 * Records every requested URL in m_opened and opens nothing; openInstalled answers from the
 * installed set and records nothing for an unknown bundle.
 */
#include "FixtureAppOpener.h"

namespace HalcyraKit {

FixtureAppOpener::FixtureAppOpener(QSet<QString> installed)
    : m_installed(std::move(installed))
{
}

QCoro::Task<bool> FixtureAppOpener::openInstalled(QUrl url, QString bundleID)
{
    if (!m_installed.contains(bundleID))
        co_return false;
    m_opened.append(url);
    co_return true;
}

QCoro::Task<> FixtureAppOpener::openInBrowser(QUrl url)
{
    m_opened.append(url);
    co_return;
}

} // namespace HalcyraKit
