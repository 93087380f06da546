#include "HalcyraAccountTesting.h"

#include "HalcyraAccountView.h"
#include "HalcyraAppsView.h"
#include "HalcyraCatalog.h"
#include "HalcyraForm.h"
#include "HalcyraScreen.h"
#include "HalcyraSheetContent.h"

#include <QMessageBox>
#include <QPushButton>

using namespace HalcyraUI;
using namespace HalcyraAccountTesting;

namespace {

const QString passkeyAdded = QStringLiteral("Passkey added. Use it to sign in to Halcyra anywhere.");
const HalcyraError refused(QStringLiteral("forbidden"), QStringLiteral("The service refused this."));

// The account view in a host window over a signed-in account object. With `sheet`, the view
// sits in an account sheet, presented, that it may close.
struct AccountWorld {
    World world;
    std::shared_ptr<HalcyraSnapshot> snapshot = std::make_shared<HalcyraSnapshot>(snapshotA);
    Halcyra& halcyra;
    std::unique_ptr<QWidget> window;
    HalcyraAccountView* view = nullptr;
    QPointer<HalcyraSheetContent> sheet;

    explicit AccountWorld(const QString& appID = QStringLiteral("corvia"), bool inSheet = false)
        : halcyra(signedIn(world, snapshot, appID))
        , window(host(halcyra))
    {
        window->show();
        if (inSheet) {
            sheet = new HalcyraSheetContent(HalcyraSheet::account, window.get());
            sheet->open();
            view = qobject_cast<HalcyraAccountView*>(sheet->screen()->view());
        } else {
            view = new HalcyraAccountView(window.get());
            view->show();
        }
        settle();
        world.journal->entries.clear();
    }
    ~AccountWorld() { close(world, window); }

    // Answers the dialog on screen with its destructive action.
    void confirm()
    {
        QMessageBox* box = view->confirmation();
        ASSERT_NE(box, nullptr);
        const QList<QAbstractButton*> buttons = box->buttons();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(box->buttonRole(buttons[0]) == QMessageBox::DestructiveRole
                || box->buttonRole(buttons[1]) == QMessageBox::DestructiveRole,
            true);
        for (QAbstractButton* button : buttons)
            if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                button->click();
        settle();
    }
};

} // namespace

// Add… twice: the second run clears the first outcome before it starts, and each outcome goes
// to the passkey footer, never to the message section.
TEST(HalcyraAccountViewTest, AddPasskeyOutcomes)
{
    AccountWorld account;
    HalcyraAccountView& view = *account.view;
    EXPECT_FALSE(isShown(view, "halcyra.account.passkeyMessage"));
    click(view, "halcyra.account.addPasskey");
    ASSERT_TRUE(account.world.backend->pending("passkeyRegistrationChallenge"));
    account.world.backend->fail(QStringLiteral("passkeyRegistrationChallenge"), refused);
    settle();
    EXPECT_EQ(view.passkeyMessage(), refused.message());
    EXPECT_EQ(textOf(view, "halcyra.account.passkeyMessage"), refused.message());
    EXPECT_TRUE(isShown(view, "halcyra.account.passkeyMessage"));
    EXPECT_EQ(view.message(), std::nullopt);

    click(view, "halcyra.account.addPasskey");
    EXPECT_EQ(view.passkeyMessage(), std::nullopt);
    EXPECT_FALSE(isShown(view, "halcyra.account.passkeyMessage"));
    account.world.backend->resolve(QStringLiteral("passkeyRegistrationChallenge"),
        std::any(PasskeyChallenge { QStringLiteral("c1"), QByteArray("x"), QByteArray("u"), QStringLiteral("ana") }));
    settle();
    account.world.backend->resolve(QStringLiteral("addPasskey"), std::any());
    settle();
    EXPECT_EQ(view.passkeyMessage(), passkeyAdded);
    EXPECT_TRUE(isShown(view, "halcyra.account.passkeyMessage"));
}

// A failed sign-out-everywhere shows its text in the message section and the view stays; a
// following successful delete clears it. In a host that does not let it close (the settings
// pane), the delete closes nothing.
TEST(HalcyraAccountViewTest, OutcomesOfTheWaysOut)
{
    AccountWorld account;
    HalcyraAccountView& view = *account.view;
    bool closed = false;
    HalcyraEnvironment::setDismiss(account.window.get(), { [&] { closed = true; }, [] { return true; } });
    EXPECT_FALSE(isShown(view, "halcyra.account.message"));

    click(view, "halcyra.account.signOutEverywhere");
    ASSERT_NE(view.confirmation(), nullptr);
    EXPECT_EQ(view.confirmation()->text(), QStringLiteral("Sign out everywhere?"));
    EXPECT_EQ(view.confirmation()->informativeText(),
        QStringLiteral("This signs you out of Halcyra in every Vexlo app, on all your devices and on the web."));
    EXPECT_NE(view.confirmation()->findChild<QPushButton*>("halcyra.account.confirmSignOutEverywhere"), nullptr);
    account.confirm();
    account.world.backend->fail(QStringLiteral("signOutEverywhere"), refused);
    settle();
    EXPECT_EQ(view.message(), refused.message());
    EXPECT_EQ(textOf(view, "halcyra.account.message"), refused.message());
    EXPECT_TRUE(isShown(view, "halcyra.account.message"));

    click(view, "halcyra.account.delete");
    ASSERT_NE(view.confirmation(), nullptr);
    EXPECT_EQ(view.confirmation()->text(), QStringLiteral("Delete your Halcyra account?"));
    EXPECT_NE(view.confirmation()->findChild<QPushButton*>("halcyra.account.confirmDelete"), nullptr);
    account.confirm();
    EXPECT_EQ(view.message(), std::nullopt);
    EXPECT_FALSE(isShown(view, "halcyra.account.message"));
    account.world.backend->resolve(QStringLiteral("deleteAccount"), std::any());
    settle();
    EXPECT_EQ(account.halcyra.phase(), Halcyra::Phase::signedOut);
    EXPECT_EQ(view.message(), std::nullopt);
    EXPECT_FALSE(closed);
}

// Cancel in a confirmation runs nothing; a cancelled operation shows nothing.
TEST(HalcyraAccountViewTest, CancelledConfirmationsAndOperations)
{
    AccountWorld account;
    HalcyraAccountView& view = *account.view;
    click(view, "halcyra.account.delete");
    ASSERT_NE(view.confirmation(), nullptr);
    view.confirmation()->button(QMessageBox::Cancel)->click();
    settle();
    EXPECT_EQ(account.world.backend->count("deleteAccount"), 0);

    account.world.passkeys->refuse = true;
    click(view, "halcyra.account.addPasskey");
    account.world.backend->resolve(QStringLiteral("passkeyRegistrationChallenge"),
        std::any(PasskeyChallenge { QStringLiteral("c1"), QByteArray("x"), QByteArray("u"), QStringLiteral("ana") }));
    settle();
    EXPECT_EQ(view.passkeyMessage(), std::nullopt);
    EXPECT_EQ(view.message(), std::nullopt);
}

// In a presented sheet the view closes it after signing out; the outcome of an operation that
// ends after the view is gone goes nowhere.
TEST(HalcyraAccountViewTest, SheetClosesWhenDone)
{
    {
        AccountWorld account(QStringLiteral("corvia"), true);
        ASSERT_NE(account.view, nullptr);
        ASSERT_TRUE(account.sheet->isVisible());
        click(*account.view, "halcyra.account.signOut");
        settle();
        EXPECT_EQ(account.halcyra.phase(), Halcyra::Phase::signedOut);
        EXPECT_TRUE(!account.sheet || !account.sheet->isVisible());
    }
    {
        AccountWorld account(QStringLiteral("corvia"), true);
        click(*account.view, "halcyra.account.signOutEverywhere");
        account.confirm();
        account.sheet->findChild<QPushButton*>("halcyra.close")->click();
        settle();
        EXPECT_TRUE(!account.sheet || !account.sheet->isVisible());
        account.world.backend->fail(QStringLiteral("signOutEverywhere"), refused);
        settle();
    }
}

// Every control is disabled while the account object works; each showing refreshes.
TEST(HalcyraAccountViewTest, DisabledWhileWorkingAndRefreshedOnShow)
{
    AccountWorld account;
    HalcyraAccountView& view = *account.view;
    auto* add = find<QPushButton>(view, "halcyra.account.addPasskey");
    EXPECT_TRUE(add->isEnabled());
    click(view, "halcyra.account.addPasskey");
    EXPECT_TRUE(account.halcyra.isWorking());
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(find<QPushButton>(view, "halcyra.account.delete")->isEnabled());
    account.world.backend->fail(QStringLiteral("passkeyRegistrationChallenge"), refused);
    settle();
    EXPECT_TRUE(add->isEnabled());

    const int before = account.world.backend->count("snapshot");
    view.hide();
    view.show();
    settle();
    EXPECT_EQ(account.world.backend->count("snapshot"), before + 1);
}

// The header shows who is signed in and goes when nobody is; the "Sign-in" row stays.
TEST(HalcyraAccountViewTest, HeaderFollowsTheAccount)
{
    AccountWorld account;
    HalcyraAccountView& view = *account.view;
    EXPECT_EQ(textOf(view, "halcyra.account.title"), QStringLiteral("Ada"));
    EXPECT_NE(find(view, "halcyra.account"), nullptr);
    click(view, "halcyra.account.signOut");
    EXPECT_EQ(find(view, "halcyra.account"), nullptr);
    EXPECT_NE(find(view, "halcyra.account.addPasskey"), nullptr);
}

// The apps entry opens the apps view in a 480 x 560 sheet titled for the app, with Close;
// inside the account service's own app there is no apps entry.
TEST(HalcyraAccountViewTest, AppsSheet)
{
    {
        AccountWorld account;
        HalcyraAccountView& view = *account.view;
        EXPECT_TRUE(view.hasAppsSection());
        click(view, "halcyra.account.apps");
        HalcyraSheetContent* sheet = view.appsSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->size(), QSize(480, 560));
        EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Vexlo Apps"));
        EXPECT_NE(sheet->findChild<HalcyraAppsView*>("halcyra.apps"), nullptr);
        auto* closeButton = sheet->findChild<QPushButton*>("halcyra.close");
        ASSERT_NE(closeButton, nullptr);
        EXPECT_EQ(closeButton->text(), QStringLiteral("Close"));
        EXPECT_EQ(account.world.backend->count("apps"), 1);
        closeButton->click();
        settle();
        EXPECT_EQ(view.appsSheet(), nullptr);
    }
    {
        AccountWorld account(HalcyraKit::HalcyraCatalog::accountApp().id);
        EXPECT_FALSE(account.view->hasAppsSection());
        EXPECT_EQ(find(*account.view, "halcyra.account.apps"), nullptr);
        EXPECT_EQ(account.view->windowTitle(), QStringLiteral("Account"));
    }
}
