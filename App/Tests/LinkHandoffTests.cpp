// A desktop with no program for a link the application hands over: what the user is told and
// offered instead.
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
#include <QScopeGuard>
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

// "Email Corvia Team…" and the settings' contact button on a desktop whose xdg-open finds no
// e-mail program (it then ends with status 3): an alert says so and offers the team's address;
// Copy Address puts it on the clipboard, and Escape dismisses the alert like OK.
TEST(LinkHandoffTest, NoMailProgramOffersTheAddressToCopy)
{
    QTemporaryDir bin;
    QFile script(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 3\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    const auto restore = qScopeGuard([path] { qputenv("PATH", path); });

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
