/*
 * Checks that windowAccessibilityIdentifier attaches a hidden, zero-sized WindowIdentifying marker
 * to a view and gives the identifier as object name to the top-level window holding that view.
 * Renaming happens when the view lands in a shown window, when a hidden window is shown, when the
 * view or an ancestor moves to another window, and when a new identifier is set. A window the view
 * leaves keeps the name it got, and a view left without a window is not renamed.
 */
#include "WindowIdentifying.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using InterfaceComponents::windowAccessibilityIdentifier;
using InterfaceComponents::WindowIdentifying;

namespace {

// A shown 300×200 top-level widget with a vertical layout, so an added view joins a visible window
// at once.
struct Window {
    explicit Window(const QString& name)
    {
        widget.setObjectName(name);
        widget.resize(300, 200);
        // The constructor argument installs the layout on widget, which owns it; add() depends on
        // it being there.
        new QVBoxLayout(&widget);
        widget.show();
    }
    void add(QWidget* view) { widget.layout()->addWidget(view); }
    QWidget widget;
};

TEST(WindowIdentifying, namesTheWindowItAppearsIn)
{
    Window window("unnamed");
    auto* view = new QWidget;
    WindowIdentifying* identifying = windowAccessibilityIdentifier(view, "first-run");
    window.add(view);
    EXPECT_EQ(window.widget.objectName(), "first-run");
    EXPECT_EQ(identifying->identifiedWindow(), &window.widget);
    // The marker itself is invisible and takes no room.
    EXPECT_TRUE(identifying->isHidden());
    EXPECT_EQ(identifying->size(), QSize(0, 0));
}

TEST(WindowIdentifying, aHiddenWindowIsNamedWhenItIsShown)
{
    QWidget window;
    window.setObjectName("window");
    auto* view = new QWidget(&window);
    windowAccessibilityIdentifier(view, "first-run");
    // Still the old name while the window is hidden; only show() applies the identifier.
    EXPECT_EQ(window.objectName(), "window");
    window.show();
    EXPECT_EQ(window.objectName(), "first-run");
}

TEST(WindowIdentifying, followsItsViewToAnotherWindowAndTheOldWindowKeepsItsName)
{
    Window first("first");
    Window second("second");
    auto* view = new QWidget;
    windowAccessibilityIdentifier(view, "account");
    first.add(view);
    ASSERT_EQ(first.widget.objectName(), "account");

    second.add(view);
    EXPECT_EQ(second.widget.objectName(), "account");
    // Leaving does not restore "first": the old window keeps the identifier it was given.
    EXPECT_EQ(first.widget.objectName(), "account");
}

TEST(WindowIdentifying, followsWhenAnAncestorIsMoved)
{
    Window first("first");
    Window second("second");
    auto* container = new QWidget;
    auto* inner = new QWidget(container);
    windowAccessibilityIdentifier(inner, "sign-in");
    first.add(container);
    ASSERT_EQ(first.widget.objectName(), "sign-in");

    second.add(container);
    EXPECT_EQ(second.widget.objectName(), "sign-in");
}

TEST(WindowIdentifying, aDetachedViewIsNotRenamed)
{
    Window window("window");
    auto* view = new QWidget;
    view->setObjectName("view");
    windowAccessibilityIdentifier(view, "first-run");
    window.add(view);
    // The view becomes its own top level here, yet keeps its name, since only the window it sits
    // in is renamed.
    view->setParent(nullptr);
    EXPECT_EQ(view->objectName(), "view");
    // With no parent left nothing owns the view, so the test deletes it itself.
    delete view;
}

TEST(WindowIdentifying, aNewIdentifierRenamesTheCurrentWindow)
{
    Window window("window");
    auto* view = new QWidget;
    WindowIdentifying* identifying = windowAccessibilityIdentifier(view, "first-run");
    window.add(view);
    // Overwritten by the next setWindowIdentifier, which renames whatever window holds the view at
    // that moment.
    window.widget.setObjectName("renamed-elsewhere");

    identifying->setWindowIdentifier("welcome");
    EXPECT_EQ(window.widget.objectName(), "welcome");
    EXPECT_EQ(identifying->windowIdentifier(), "welcome");
}

} // namespace
