/*
 * Tests the widget presenter for passkey prompts: which top-level widgets count as windows, which
 * one is active, and the window-modal dialog it opens as a child of the anchor. It also checks how
 * the Cancel button and the destruction of the prompt handle differ. The last test drives a full
 * sign-in through SystemPasskeys and cancels it from the dialog.
 */
#include "PasskeyPromptDialog.h"
#include "PasskeyTestSupport.h"
#include "SystemPasskeys.h"
#include "WidgetPasskeyPresenter.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace HalcyraKit;

namespace {

PasskeyPromptDialog* promptOn(QWidget& window)
{
    // The dialog is found by object name among the window's children, so it must be parented to
    // its anchor.
    return window.findChild<PasskeyPromptDialog*>(QStringLiteral("halcyra.passkey.prompt"));
}

} // namespace

TEST(PasskeyPromptTests, WindowsAreTheVisibleTopLevelWidgetsInCreationOrder)
{
    QWidget first, second, never;
    first.show();
    second.show();
    QMenu menu;
    // A shown popup menu is also a top-level widget, yet it must not be listed as a visible
    // window.
    menu.popup(QPoint(0, 0));
    WidgetPasskeyPresenter presenter;

    QList<QObject*> visible;
    for (const auto& window : presenter.windows()) {
        if (window.visible)
            visible << window.window;
    }
    EXPECT_EQ(visible, (QList<QObject*> { &first, &second }));

    // With nothing active, the anchor falls to the first visible window, which is second once
    // first is hidden.
    QApplication::setActiveWindow(nullptr);
    first.hide();
    EXPECT_EQ(passkeyAnchor(presenter), &second);
    second.activateWindow();
    QApplication::setActiveWindow(&second);
    EXPECT_EQ(presenter.activeWindow(), &second);
}

TEST(PasskeyPromptTests, PromptIsWindowModalOnItsAnchorAndCancelsOnce)
{
    QWidget window;
    window.show();
    WidgetPasskeyPresenter presenter;
    int cancelled = 0;
    auto prompt = presenter.showPrompt(&window, PasskeyCeremony::registration, [&] { ++cancelled; });

    // A QPointer turns null once the dialog is deleted, which the end of the test checks.
    QPointer<PasskeyPromptDialog> dialog = promptOn(window);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("halcyra.passkey.prompt.message"))->text(),
        PasskeyPromptDialog::message(PasskeyCeremony::registration));

    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("halcyra.passkey.prompt.cancel")), Qt::LeftButton);
    // Cancel calls the callback once and hides the dialog.
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(dialog->isVisible());

    // The ceremony ending closes the prompt without counting as a cancel.
    auto second = presenter.showPrompt(&window, PasskeyCeremony::signIn, [&] { ++cancelled; });
    second.reset();
    prompt.reset();
    // The dialogs go through deferred deletion, so posted deletions are flushed before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
    EXPECT_EQ(promptOn(window), nullptr);
    // Closing a prompt by ending its ceremony never calls cancel.
    EXPECT_EQ(cancelled, 1);
}

TEST(PasskeyPromptTests, CancelOnThePromptEndsTheCeremonyAsCancelled)
{
    QWidget window;
    window.show();
    auto key = std::make_shared<ScriptedSecurityKey>();
    SystemPasskeys passkeys(QStringLiteral("halcyra.app"), key, std::make_shared<WidgetPasskeyPresenter>());

    // The task runs up to the key's wait, with the prompt up; then the user cancels it.
    QCoro::Task<PasskeyAssertion> ceremony = passkeys.assertPasskey("challenge");
    PasskeyPromptDialog* dialog = promptOn(window);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    // Queued for the event loop that failureOf runs while waiting, so the click happens after the
    // prompt is up and the key is waiting.
    QTimer::singleShot(0, dialog,
        [dialog] { dialog->findChild<QPushButton*>(QStringLiteral("halcyra.passkey.prompt.cancel"))->click(); });
    const auto failure = failureOf(std::move(ceremony));
    EXPECT_TRUE(Platform::isCancellation(failure));
    EXPECT_EQ(halcyraError(failure), std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(promptOn(window), nullptr);
}
