/*
 * Builds the catalogue once as function-local statics. One builder makes every row in order, the
 * listed rows are filtered from that list, and the account service's own row is built on its own
 * and never appears in either list. Lists and rows are returned as references to those statics, so
 * callers may keep them for the life of the program. Lookup by id checks the separate row before
 * scanning the full list.
 */
#include "HalcyraCatalog.h"

#include "MainBundle.h"

namespace HalcyraKit::HalcyraCatalog {

namespace {

// Called only from the static in vexloApps(), so it runs once. The first row's bundle identifier
// is read from the running bundle at that moment rather than written in the source, while the
// other rows state theirs or have none.
QList<HalcyraCatalogApp> makeVexloApps()
{
    return {
        {
            .id = QStringLiteral("corvia"),
            .name = QStringLiteral("Corvia"),
            // This application: its bundle identifier is the one its build states.
            .bundleID = mainBundleIdentifier(),
            .distribution = HalcyraDistribution::developerID,
            .listed = true,
            .siteURL = QUrl(QStringLiteral("https://corvia.app")),
            .platforms = QStringLiteral("Mac"),
            .category = QStringLiteral("Photography"),
            .summary = QStringLiteral("Turn product photos into clean, consistent listing images in minutes."),
        },
        {
            .id = QStringLiteral("tallyway"),
            .name = QStringLiteral("Tallyway"),
            .bundleID = QStringLiteral("com.vexlo.tallyway"),
            .distribution = HalcyraDistribution::appStore,
            .listed = true,
            .siteURL = QUrl(QStringLiteral("https://tallyway.app")),
            .platforms = QStringLiteral("iPhone and iPad"),
            .category = QStringLiteral("Finance"),
            .summary = QStringLiteral("Keep shared expenses straight between friends and housemates."),
        },
        {
            .id = QStringLiteral("fernpost"),
            .name = QStringLiteral("Fernpost"),
            .bundleID = std::nullopt,
            .distribution = HalcyraDistribution::appStore,
            // Still in private testing on the web, so not offered in the public list.
            .listed = false,
            .siteURL = QUrl(QStringLiteral("https://fernpost.app")),
            .platforms = QStringLiteral("Web"),
            .category = QStringLiteral("Productivity"),
            .summary = QStringLiteral("Write and schedule a newsletter from one quiet page."),
        },
    };
}

} // namespace

const QList<HalcyraCatalogApp>& vexloApps()
{
    // Initialised on the first call only; every later call returns the same list without
    // rebuilding it.
    static const QList<HalcyraCatalogApp> rows = makeVexloApps();
    return rows;
}

const QList<HalcyraCatalogApp>& apps()
{
    // The filter runs once over vexloApps() and keeps catalogue order: of the three rows built
    // above, the third has listed false, so this list holds the first two.
    static const QList<HalcyraCatalogApp> listed = [] {
        QList<HalcyraCatalogApp> rows;
        for (const HalcyraCatalogApp& row : vexloApps())
            if (row.listed)
                rows.append(row);
        return rows;
    }();
    return listed;
}

const HalcyraCatalogApp& accountApp()
{
    // Marked listed but kept out of vexloApps(), so apps() never contains it; only app(id) and
    // direct calls reach it.
    static const HalcyraCatalogApp row {
        .id = QStringLiteral("halcyra"),
        .name = QStringLiteral("Halcyra"),
        .bundleID = QStringLiteral("com.vexlo.halcyra"),
        .distribution = HalcyraDistribution::appStore,
        .listed = true,
        .siteURL = QUrl(QStringLiteral("https://halcyra.app")),
        .platforms = QStringLiteral("iPhone, iPad, and Mac"),
        .category = QStringLiteral("Utilities"),
        .summary = QStringLiteral("One account for every Vexlo app, with your sign-ins and devices in one place."),
    };
    return row;
}

// Returns a copy of the row. Because accountApp() is tried first, it wins if a catalogue row ever
// shares its id. Otherwise the first row with an equal id wins. An id matching nothing, the empty
// id included, gives none.
std::optional<HalcyraCatalogApp> app(const QString& id)
{
    if (accountApp().id == id)
        return accountApp();
    for (const HalcyraCatalogApp& row : vexloApps())
        if (row.id == id)
            return row;
    return std::nullopt;
}

} // namespace HalcyraKit::HalcyraCatalog
