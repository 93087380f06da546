#pragma once

#include "HalcyraDistribution.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace HalcyraKit {

// One row of the built-in catalogue of the maker's apps.
struct HalcyraCatalogApp {
    // The key of every lookup; the identifiers apps pass at launch.
    QString id;
    QString name;
    std::optional<QString> bundleID;
    HalcyraDistribution distribution = HalcyraDistribution::appStore;
    // Whether the app belongs to the public list HalcyraCatalog::apps().
    bool listed = false;
    std::optional<QUrl> siteURL;
    // A display text that lists the platforms.
    QString platforms;
    QString category;
    // One sentence.
    QString summary;

    bool operator==(const HalcyraCatalogApp&) const = default;
};

// The maker's apps as this build knows them. The configuration takes an app's distribution
// and bundle identifier from here, and the account interface names apps with it. Every list is
// built once, on first use, safely from any thread.
namespace HalcyraCatalog {

// Every row, in catalogue order, the running app among them.
const QList<HalcyraCatalogApp>& vexloApps();
// The rows of vexloApps() that are listed, in catalogue order.
const QList<HalcyraCatalogApp>& apps();
// The account service's own app, kept apart from vexloApps().
const HalcyraCatalogApp& accountApp();
// The row whose id is exactly `id`, listed or not, looking at accountApp() first.
std::optional<HalcyraCatalogApp> app(const QString& id);

} // namespace HalcyraCatalog

} // namespace HalcyraKit
