// A desktop with no program for a link the application hands over: what the user is told and
// offered instead.
#include "CorviaApp.h"
#include "CorviaScenes.h"
#include "LinkHandoffAlert.h"
#include "PhotoCommands.h"
#include "PhotoSettingsView.h"
#include "PhotoStore.h"
#include "SettingsForm.h"
#include "ShellTestSupport.h"
#include "StoreTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvia;
using namespace corvia::testing;

namespace {

LinkHandoffAlert* shownAlert()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* alert = qobject_cast<LinkHandoffAlert*>(window); alert && alert->isVisible())
            return alert;
    }
    return nullptr;
}

// An xdg-open that finds no program for anything, first on PATH while the guard lives.
struct NoProgramsOnThisDesktop {
    NoProgramsOnThisDesktop()
    {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 3\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    }
    ~NoProgramsOnThisDesktop() { qputenv("PATH", path); }

    QTemporaryDir bin;
    QByteArray path = qgetenv("PATH");
};

// The way out of refused Documents access: Linux has no privacy setting for folders, so the
// button shows the library's folder in the file manager. Where none opens, the alert says so
// and offers the path to copy.
TEST(LinkHandoffTest, RefusedDocumentsAccessShowsTheFolderInTheFileManager)
{
    const NoProgramsOnThisDesktop desktop;
    QTemporaryDir home;
    const QString documents = home.filePath(QStringLiteral("Documents"));
    const auto permissions = CorviaApp::permissions(environmentOf({}), false, documents + QStringLiteral("/Corvia"));
    QGuiApplication::clipboard()->clear();
    permissions->openSystemSettings(PermissionKit::SystemPermission::documentsFolder);
    QPointer<LinkHandoffAlert> alert;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = shownAlert()) != nullptr; }, 60000));
    EXPECT_EQ(alert->text(), QStringLiteral("No file manager opened the folder."));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Open %1 in the file manager you use.").arg(documents));
    EXPECT_EQ(alert->copyButton()->text(), QStringLiteral("Copy Path"));
    alert->copyButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 60000));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), documents);
}

// "Email Corvia Team…" and the settings' contact button on a desktop whose xdg-open finds no
// e-mail program (it then ends with status 3): an alert says so and offers the team's address;
// Copy Address puts it on the clipboard, and Escape dismisses the alert like OK.
TEST(LinkHandoffTest, NoMailProgramOffersTheAddressToCopy)
{
    const NoProgramsOnThisDesktop desktop;
    QTemporaryDir data;
    RecordedStartup recorded(data.path());
    CorviaApp app(environmentOf({}), recorded.steps);
    CorviaScenes scenes(app);
    scenes.launch();
    struct Case {
        const char* name;
        std::function<void()> ask;
        bool copy;
    };
    const Case cases[] = {
        { "Help menu, copied", [&] { scenes.commands()->action(QStringLiteral("corvia.command.email"))->trigger(); },
            true },
        { "Settings, dismissed",
            [&] { scenes.openSettings()->form()->findChild<QPushButton*>(QStringLiteral("corvia.help"))->click(); },
            false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QGuiApplication::clipboard()->clear();
        test.ask();
        QPointer<LinkHandoffAlert> alert;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = shownAlert()) != nullptr; }, 60000));
        EXPECT_EQ(alert->text(), QStringLiteral("No e-mail program opened."));
        EXPECT_TRUE(alert->informativeText().remove(QChar(0x2060)).contains(PhotoCommands::supportAddress()));
        EXPECT_EQ(alert->copyButton()->text(), QStringLiteral("Copy Address"));
        if (test.copy)
            alert->copyButton()->click();
        else
            QTest::keyClick(alert, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 60000));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), test.copy ? PhotoCommands::supportAddress() : QString());
    }
    drive(app.store().whenIdle());
}

} // namespace
