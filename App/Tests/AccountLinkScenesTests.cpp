// Where a second start's links go while the first-run window shows: a web sign-in started there
// waits for its redirect, which must reach the account service without a library window
// opening in front of the flow (which opens the library itself when it ends).

#include "CorviaScenes.h"
#include "FixtureWorld.h"
#include "HalcyraConfiguration.h"
#include "HalcyraLinkIntake.h"
#include "PhotoStore.h"
#include "ShellFirstRun.h"
#include "ShellTestSupport.h"
#include "StoreTestSupport.h"

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace corvia;
using namespace corvia::testing;

namespace {

// A first-run flow that shows a bare window and never ends by itself.
class ShowingFirstRun final : public ShellFirstRun {
public:
    bool isPending() override { return true; }
    QWidget* makeWindow(QObject*, const std::function<void(QWidget*)>& launchStart, std::function<void()>) override
    {
        auto* window = new QWidget;
        launchStart(window);
        return window;
    }
};

TEST(AccountLinkScenesTests, WhileTheFirstRunShowsOnlyFilesOpenALibraryWindow)
{
    const QString redirect = QStringLiteral("https://halcyra.app/app-sign-in/com.vexlo.corvia?code=c&state=s");
    const QString ownScheme = QStringLiteral("com.vexlo.corvia://halcyra.app/app-sign-in/com.vexlo.corvia?code=c");
    struct Case {
        const char* name;
        QStringList links; // a bare name is a photo file in the data folder
        int libraryWindows;
        QStringList reachedTheAccount;
    };
    const QList<Case> cases {
        { "a web sign-in's redirect", { redirect }, 0, { redirect } },
        { "a link of the app's own scheme", { ownScheme }, 0, { QStringLiteral("https") + ownScheme.mid(16) } },
        { "a start with nothing to open", {}, 0, {} },
        { "a photo", { QStringLiteral("Teapot.png") }, 1, {} },
        { "a photo and a redirect", { QStringLiteral("Teapot.png"), redirect }, 1, { redirect } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir data;
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(data.filePath(QStringLiteral("Teapot.png"))));

        RecordedStartup recorded(data.path());
        std::shared_ptr<HalcyraKit::Halcyra> halcyra = HalcyraKit::FixtureWorld::make(
            HalcyraKit::HalcyraConfiguration::app(QStringLiteral("corvia"), std::nullopt, QProcessEnvironment(), false),
            QProcessEnvironment(), Platform::UserDefaults(data.filePath(QStringLiteral("defaults.ini"))));
        recorded.account = halcyra;
        recorded.steps.makeFirstRun = [](const QProcessEnvironment&) { return std::make_unique<ShowingFirstRun>(); };
        CorviaApp app(QProcessEnvironment(), recorded.steps);
        {
            CorviaScenes scenes(app);
            scenes.launch();
            ASSERT_NE(scenes.firstRunWindow(), nullptr);

            // A waiting web sign-in is offered every link first; this one keeps them all.
            QStringList reached;
            HalcyraUI::HalcyraLinkIntake::of(*halcyra).awaitWebSignIn([&reached](const QUrl& link) {
                reached.append(link.toString(QUrl::FullyEncoded));
                return true;
            });
            QList<QUrl> urls;
            for (const QString& link : test.links)
                urls.append(link.contains(u':') ? QUrl(link) : QUrl::fromLocalFile(data.filePath(link)));
            scenes.openUrls(urls);

            EXPECT_EQ(scenes.libraryWindows().size(), test.libraryWindows);
            EXPECT_NE(scenes.firstRunWindow(), nullptr);
            EXPECT_EQ(reached, test.reachedTheAccount);
            drive(app.store().whenIdle());
        }
    }
}

} // namespace
