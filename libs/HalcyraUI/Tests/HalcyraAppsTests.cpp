#include "HalcyraAccountTesting.h"

#include "AppListReading.h"
#include "AppRow.h"
#include "AppText.h"
#include "Destination.h"
#include "HalcyraAppIcon.h"
#include "HalcyraAppIcons.h"
#include "HalcyraAppsView.h"
#include "HalcyraForm.h"
#include "HalcyraRelativeDate.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QTimeZone>

using namespace HalcyraUI;
using namespace HalcyraAccountTesting;
using HalcyraKit::HalcyraAppInfo;

namespace {

const QDateTime now(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);

HalcyraAppInfo app(const QString& id, std::optional<QDateTime> lastUsed = std::nullopt, bool released = true,
    const QString& platforms = QStringLiteral("Mac"))
{
    HalcyraAppInfo made;
    made.id = id;
    made.name = id.at(0).toUpper() + id.mid(1);
    made.summary = QStringLiteral("Does one thing well.");
    made.platforms = platforms;
    made.released = released;
    made.bundleId = QStringLiteral("com.vexlo.") + id;
    made.lastUsedAt = lastUsed;
    return made;
}

QStringList rowIDs(const QWidget& view, const QString& section)
{
    QStringList ids;
    const auto* found = view.findChild<HalcyraFormSection*>(section);
    if (!found)
        return ids;
    for (const AppRow* row : found->findChildren<AppRow*>())
        ids.append(row->app().id);
    return ids;
}

// The apps view in a host window, over a signed-in account object whose apps reads wait for
// the test.
struct AppsWorld {
    World world;
    std::shared_ptr<HalcyraSnapshot> snapshot = std::make_shared<HalcyraSnapshot>(snapshotA);
    Halcyra& halcyra = signedIn(world, snapshot);
    std::unique_ptr<QWidget> window = host(halcyra);
    HalcyraAppsView* view = nullptr;

    HalcyraAppsView& show()
    {
        // The window first, so that the application's own activation (on the first window
        // shown) has passed before the view listens for activations.
        window->show();
        settle();
        view = new HalcyraAppsView(window.get());
        view->setClock([] { return now; });
        view->show();
        settle();
        return *view;
    }
    void answer(const QList<HalcyraAppInfo>& apps)
    {
        world.backend->resolve(QStringLiteral("apps"), std::any(apps));
        settle();
    }
    void fail(const HalcyraError& error)
    {
        world.backend->fail(QStringLiteral("apps"), error);
        settle();
    }
    int reads() const { return world.backend->count(QStringLiteral("apps")); }

    ~AppsWorld() { close(world, window); }
};

} // namespace

TEST(HalcyraRelativeDateTest, LargestUnitNamedWherePossible)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const std::pair<qint64, QString> cases[] = {
        { 0, QStringLiteral("now") },
        { 60, QStringLiteral("1 minute ago") },
        { 3 * 3600, QStringLiteral("3 hours ago") },
        { 86400, QStringLiteral("yesterday") },
        { 2 * 86400, QStringLiteral("2 days ago") },
        { 9 * 86400, QStringLiteral("last week") },
        { 40 * 86400, QStringLiteral("last month") },
        { 400 * 86400, QStringLiteral("last year") },
        { 3 * 366 * 86400, QStringLiteral("3 years ago") },
        { -2 * 86400, QStringLiteral("in 2 days") },
    };
    for (const auto& [secondsAgo, text] : cases)
        EXPECT_EQ(relativeDateText(now.addSecs(-secondsAgo), now, english), text) << secondsAgo;
    EXPECT_EQ(relativeDateText(QDateTime(), now, english), QString());
    EXPECT_EQ(
        relativeDateText(now.addDays(-1), now, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("gestern"));
}

TEST(AppRowTest, DestinationHintAndDetail)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    HalcyraAppInfo noBundle = app("fernpost");
    noBundle.bundleId.reset();
    struct Case {
        HalcyraAppInfo app;
        bool opensApp;
        QString detail;
    };
    const Case cases[] = {
        { app("corvia", now.addDays(-1)), true, QStringLiteral("Mac · Used yesterday") },
        { app("corvia"), true, QStringLiteral("Mac") },
        { app("tallyway", std::nullopt, false), false, QStringLiteral("Mac · Coming soon") },
        // An unreleased app says so even when it was used.
        { app("tallyway", now.addDays(-1), false), false, QStringLiteral("Mac · Coming soon") },
        { app("tallyway", std::nullopt, true, QStringLiteral("iPhone and iPad")), false,
            QStringLiteral("iPhone and iPad") },
        // The platform test is case-sensitive.
        { app("tallyway", std::nullopt, true, QStringLiteral("mac")), false, QStringLiteral("mac") },
        { app("tallyway", now.addDays(-9), true, QStringLiteral("iPhone, iPad, and Mac")), true,
            QStringLiteral("iPhone, iPad, and Mac · Used last week") },
        { app("tallyway", std::nullopt, false, QString()), false, QStringLiteral("Coming soon") },
        { noBundle, false, QStringLiteral("Mac") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.app.id.toStdString() + " " + c.detail.toStdString());
        AppRow row(c.app, now, false);
        EXPECT_EQ(row.objectName(), QStringLiteral("halcyra.apps.app.") + c.app.id);
        EXPECT_EQ(row.destination()->objectName(), QStringLiteral("halcyra.apps.destination.") + c.app.id);
        EXPECT_EQ(row.destination()->symbolName(), c.opensApp ? "arrow.up.forward.app" : "globe");
        EXPECT_EQ(row.accessibleDescription(),
            c.opensApp ? QStringLiteral("Opens the app, or its website when it isn’t installed")
                       : QStringLiteral("Opens the app’s website"));
        EXPECT_EQ(row.text()->detailLabel()->text(), c.detail);
        // The icon and the symbol are decoration; the row's name and hint carry the meaning.
        EXPECT_EQ(row.accessibleName(), c.app.name);
        for (QWidget* decoration : { static_cast<QWidget*>(row.icon()), static_cast<QWidget*>(row.destination()) }) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(decoration);
            ASSERT_NE(element, nullptr);
            EXPECT_TRUE(element->state().invisible);
            EXPECT_EQ(element->childCount(), 0);
        }
    }
    QLocale::setDefault(QLocale::c());
}

// At accessibility text sizes the texts go under the icon and the summary is never cut.
TEST(AppRowTest, StacksAtAccessibilitySizes)
{
    QWidget host;
    EXPECT_FALSE(isAccessibilityTextSize(&host));
    QFont large = QApplication::font();
    large.setPixelSize(QFontInfo(QApplication::font()).pixelSize() * 3 / 2);
    host.setFont(large);
    EXPECT_TRUE(isAccessibilityTextSize(&host));

    AppRow regular(app("corvia"), now, false);
    AppRow stacked(app("corvia"), now, true);
    EXPECT_EQ(regular.text()->summaryLines(), 2);
    EXPECT_EQ(stacked.text()->summaryLines(), std::nullopt);
    regular.resize(400, regular.sizeHint().height());
    stacked.resize(400, stacked.sizeHint().height());
    regular.layout()->activate();
    stacked.layout()->activate();
    EXPECT_LT(regular.icon()->geometry().right(), regular.text()->geometry().left());
    EXPECT_LE(stacked.icon()->geometry().bottom(), stacked.text()->geometry().top());
}

TEST(HalcyraAppIconsTest, IdsNameOnlyResources)
{
    const std::pair<QString, bool> cases[] = {
        { QStringLiteral("corvia"), true },
        { QStringLiteral("Tally-way_2.beta"), true },
        { QString(), false },
        { QStringLiteral(".."), false },
        { QStringLiteral("a..b"), false },
        { QStringLiteral("../corvia"), false },
        { QStringLiteral("/etc/passwd"), false },
        { QStringLiteral("a/b"), false },
        { QStringLiteral("a\\b"), false },
        { QStringLiteral("caf\u00E9"), false },
        { QStringLiteral("a b"), false },
    };
    for (const auto& [id, named] : cases) {
        const std::optional<QString> path = HalcyraAppIconStore::resourcePath(id);
        EXPECT_EQ(path.has_value(), named) << id.toStdString();
        if (path) {
            EXPECT_EQ(*path, QStringLiteral(":/halcyra/products/") + id + QStringLiteral(".png"));
        }
    }
    // The module carries images of its own apps; an app without one has none.
    EXPECT_TRUE(HalcyraAppIcons::image(QStringLiteral("corvia")).has_value());
    EXPECT_TRUE(HalcyraAppIcons::image(QStringLiteral("halcyra")).has_value());
    EXPECT_FALSE(HalcyraAppIcons::image(QStringLiteral("unknown-app")).has_value());
    EXPECT_FALSE(HalcyraAppIcons::image(QStringLiteral("../products/corvia")).has_value());
}

// Each icon is decoded once; a failed load is tried again next time, and an id that may not
// name a resource never reaches the loader.
TEST(HalcyraAppIconsTest, DecodesOnceAndForgetsFailures)
{
    QStringList loads;
    bool failing = true;
    HalcyraAppIconStore store([&](const QString& path) {
        loads.append(path);
        if (path.endsWith(QStringLiteral("/late.png")) && failing)
            return QImage();
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    });
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(store.image(QStringLiteral("corvia")));
        EXPECT_FALSE(store.image(QStringLiteral("late")));
        EXPECT_FALSE(store.image(QStringLiteral("../late")));
    }
    failing = false;
    EXPECT_TRUE(store.image(QStringLiteral("late")));
    EXPECT_TRUE(store.image(QStringLiteral("late")));
    EXPECT_EQ(loads.count(QStringLiteral(":/halcyra/products/corvia.png")), 1);
    EXPECT_EQ(loads.count(QStringLiteral(":/halcyra/products/late.png")), 4);
    EXPECT_EQ(loads.size(), 5);
}

TEST(HalcyraAppIconTest, PlaceholderProportions)
{
    HalcyraAppIcon placeholder(QStringLiteral("no-such-app"), QStringLiteral("tallyway"), 44);
    EXPECT_TRUE(placeholder.showsPlaceholder());
    EXPECT_DOUBLE_EQ(placeholder.cornerRadius(), 9.9);
    EXPECT_DOUBLE_EQ(placeholder.letterSize(), 19.8);
    // As written: not upper-cased.
    EXPECT_EQ(placeholder.letter(), QStringLiteral("t"));
    EXPECT_EQ(placeholder.size(), QSize(44, 44));

    HalcyraAppIcon image(QStringLiteral("corvia"), QStringLiteral("Corvia"), 44);
    EXPECT_FALSE(image.showsPlaceholder());

    // The placeholder really is drawn: tinted corners are clear and the middle is not.
    QImage drawn(44, 44, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    placeholder.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0);
    EXPECT_GT(qAlpha(drawn.pixel(6, 22)), 0);
}

TEST(HalcyraAppsViewTest, SectionsFromTheShelf)
{
    const QDateTime earlier = now.addDays(-3);
    struct Case {
        const char* what;
        QList<HalcyraAppInfo> apps;
        QStringList used;
        QStringList discover;
    };
    const Case cases[] = {
        { "nothing used", { app("tallyway"), app("fernpost") }, {}, { "tallyway", "fernpost" } },
        { "all used, latest first", { app("tallyway", earlier), app("fernpost", now.addSecs(-60)) },
            { "fernpost", "tallyway" }, {} },
        // Equal dates keep the service's order.
        { "equal dates", { app("fernpost", earlier), app("tallyway", earlier), app("lumen", earlier) },
            { "fernpost", "tallyway", "lumen" }, {} },
        // The running app (its bundle id is the configured client id) is never listed.
        { "own app", { app("corvia", earlier), app("corvia"), app("tallyway", earlier), app("fernpost") },
            { "tallyway" }, { "fernpost" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppsWorld apps;
        HalcyraAppsView& view = apps.show();
        apps.answer(c.apps);
        EXPECT_FALSE(view.showsSpinner());
        EXPECT_EQ(rowIDs(view, "halcyra.apps.used"), c.used);
        EXPECT_EQ(rowIDs(view, "halcyra.apps.discover"), c.discover);
        EXPECT_EQ(view.findChild<HalcyraFormSection*>("halcyra.apps.used") != nullptr, !c.used.isEmpty());
        EXPECT_EQ(view.findChild<HalcyraFormSection*>("halcyra.apps.discover") != nullptr, !c.discover.isEmpty());
    }
}

// No list and no outcome: the spinner alone. An empty list: an empty form, no spinner. A huge
// list: every row.
TEST(HalcyraAppsViewTest, SpinnerOnlyBeforeAnyOutcome)
{
    {
        AppsWorld apps;
        HalcyraAppsView& view = apps.show();
        EXPECT_TRUE(view.showsSpinner());
        EXPECT_EQ(view.objectName(), QStringLiteral("halcyra.apps"));
        EXPECT_EQ(view.windowTitle(), QStringLiteral("Vexlo Apps"));
        EXPECT_TRUE(view.form()->sections().isEmpty());
        apps.answer({});
        EXPECT_FALSE(view.showsSpinner());
        EXPECT_TRUE(view.form()->sections().isEmpty());
    }
    {
        AppsWorld apps;
        HalcyraAppsView& view = apps.show();
        QList<HalcyraAppInfo> many;
        for (int index = 0; index < 500; ++index)
            many.append(app(QStringLiteral("app%1").arg(index)));
        apps.answer(many);
        EXPECT_EQ(rowIDs(view, "halcyra.apps.discover").size(), 500);
    }
}

// A failed read with no list shows the error and Try Again, which reads again; a failure
// while a list is held shows nothing new.
TEST(HalcyraAppsViewTest, FailuresAndTryAgain)
{
    AppsWorld apps;
    HalcyraAppsView& view = apps.show();
    ASSERT_EQ(apps.reads(), 1);
    apps.fail(HalcyraError::offline());
    EXPECT_FALSE(view.showsSpinner());
    EXPECT_EQ(textOf(view, "halcyra.apps.error"), HalcyraError::offline().message());
    click(view, "halcyra.apps.retry");
    EXPECT_EQ(apps.reads(), 2);
    EXPECT_EQ(view.reading()->rereads(), 1);
    // The error stays until the new read ends.
    EXPECT_EQ(textOf(view, "halcyra.apps.error"), HalcyraError::offline().message());
    apps.answer({ app("tallyway") });
    EXPECT_EQ(find(view, "halcyra.apps.error"), nullptr);
    EXPECT_EQ(rowIDs(view, "halcyra.apps.discover"), QStringList { "tallyway" });

    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_EQ(apps.reads(), 3);
    apps.fail(HalcyraError::offline());
    EXPECT_EQ(find(view, "halcyra.apps.error"), nullptr);
    EXPECT_EQ(rowIDs(view, "halcyra.apps.discover"), QStringList { "tallyway" });
    EXPECT_EQ(view.reading()->failure(), HalcyraError::offline().message());
}

// Coming back to the foreground reads again; so does a switch to another account, which also
// clears the error of the old one.
TEST(HalcyraAppsViewTest, ActivationAndAccountSwitchReadAgain)
{
    AppsWorld apps;
    HalcyraAppsView& view = apps.show();
    apps.fail(HalcyraError::unauthorized());
    ASSERT_TRUE(view.reading()->failure());
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    settle();
    EXPECT_EQ(apps.reads(), 1);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(apps.reads(), 2);
    apps.fail(HalcyraError::unauthorized());

    switchToB(apps.world, *apps.snapshot);
    ASSERT_EQ(apps.halcyra.account()->id, accountB.id);
    EXPECT_EQ(view.reading()->failure(), std::nullopt);
    EXPECT_EQ(find(view, "halcyra.apps.error"), nullptr);
    EXPECT_TRUE(view.showsSpinner());
    EXPECT_EQ(apps.reads(), 3);
    EXPECT_EQ(view.reading()->key(), (AppListReading::Read { accountB.id, 1 }));
}

// A read replaced by a newer key, or running when the view is hidden, is dropped: its failure
// does not show. Hiding and showing reads again.
TEST(HalcyraAppsViewTest, ReplacedAndHiddenReadsAreDropped)
{
    AppsWorld apps;
    HalcyraAppsView& view = apps.show();
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    settle();
    ASSERT_EQ(apps.reads(), 2);
    apps.fail(HalcyraError::offline()); // the first read, replaced
    EXPECT_EQ(view.reading()->failure(), std::nullopt);
    EXPECT_TRUE(view.showsSpinner());

    apps.window->hide();
    settle();
    apps.fail(HalcyraError::offline()); // the second read, ended after the view was hidden
    EXPECT_EQ(view.reading()->failure(), std::nullopt);
    EXPECT_FALSE(view.reading()->isReading());

    apps.window->show();
    settle();
    EXPECT_EQ(apps.reads(), 3);
    apps.fail(HalcyraError::offline());
    EXPECT_EQ(view.reading()->failure(), HalcyraError::offline().message());
}

// A row asks the account object to open its app; a read that ends after the view is gone
// touches nothing.
TEST(HalcyraAppsViewTest, RowsOpenAndLateReadsAreHarmless)
{
    AppsWorld apps;
    apps.world.opener->installed.insert(QStringLiteral("com.vexlo.tallyway"));
    HalcyraAppsView& view = apps.show();
    apps.answer({ app("tallyway") });
    click(view, "halcyra.apps.app.tallyway");
    EXPECT_TRUE(apps.world.journal->entries.filter(QStringLiteral("opener.installed")).size() == 1);

    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    settle();
    delete apps.view;
    settle();
    apps.fail(HalcyraError::offline());
}
