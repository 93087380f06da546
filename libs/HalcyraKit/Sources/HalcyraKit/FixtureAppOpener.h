#pragma once

#include "HalcyraAppOpening.h"

#include <QList>
#include <QSet>

namespace HalcyraKit {

// The app opener of tests and of the interface-test mode: it opens nothing and records, in
// call order, every URL it was asked to open. The apps in `installed` count as installed.
class FixtureAppOpener final : public HalcyraAppOpening {
public:
    explicit FixtureAppOpener(QSet<QString> installed = {});

    const QList<QUrl>& opened() const { return m_opened; }

    // Records `url` when `bundleID` is installed and answers whether it was.
    QCoro::Task<bool> openInstalled(QUrl url, QString bundleID) override;
    // Records `url`. The recording happens before the call returns, so a caller that does not
    // await the task still sees it in opened().
    QCoro::Task<> openInBrowser(QUrl url) override;

private:
    QList<QUrl> m_opened;
    QSet<QString> m_installed;
};

} // namespace HalcyraKit
