// The focused values follow the key window among real (offscreen) windows.

#include "EditorSession.h"
#include "FocusedValues.h"
#include "PhotoWindowBinding.h"
#include "StoreTestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using namespace corvia;
using namespace corvia::testing;

namespace {

// A top-level window with its state holder and a child that stands for its editor screen.
struct Window {
    QWidget widget;
    PhotoWindowBinding* binding = new PhotoWindowBinding({}, &widget);
    QWidget* editor = new QWidget(&widget);

    Window()
    {
        new QVBoxLayout(&widget);
        widget.layout()->addWidget(editor);
        widget.resize(200, 150);
    }
    void activate()
    {
        widget.show();
        widget.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    }
};

} // namespace

TEST_F(StoreTest, FocusedValuesFollowTheKeyWindow)
{
    openStore();
    const auto session = EditorSession::create(*store, store->library().projects[0].id);
    FocusedValues focused;
    QSignalSpy changed(&focused, &FocusedValues::changed);
    Window library;
    Window photo;
    QWidget other;

    // Published before any window is key: nothing counts yet.
    focused.publishWindow(library.editor, library.binding);
    focused.publishWindow(&photo.widget, photo.binding);
    focused.publishEditor(photo.editor, session);
    EXPECT_EQ(focused.photoWindow(), nullptr);
    EXPECT_EQ(changed.count(), 0);

    library.activate();
    EXPECT_EQ(focused.photoWindow(), library.binding);
    EXPECT_EQ(focused.photoEditor(), nullptr);
    EXPECT_EQ(changed.count(), 1);

    // Both values change together, in one signal.
    photo.activate();
    EXPECT_EQ(focused.photoWindow(), photo.binding);
    EXPECT_EQ(focused.photoEditor(), session);
    EXPECT_EQ(changed.count(), 2);

    // The editor screen hides; publishing it again, twice, tells once.
    focused.withdrawEditor(photo.editor);
    EXPECT_EQ(focused.photoEditor(), nullptr);
    focused.publishEditor(photo.editor, session);
    focused.publishEditor(photo.editor, session);
    EXPECT_EQ(changed.count(), 4);
    // Changes of a window that is not key are nobody's business.
    focused.withdrawWindow(library.editor);
    EXPECT_EQ(changed.count(), 4);

    // A key window that published nothing has no values.
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(focused.photoWindow(), nullptr);
    EXPECT_EQ(focused.photoEditor(), nullptr);
    EXPECT_EQ(changed.count(), 5);

    // Destroyed values stop counting at once.
    photo.activate();
    EXPECT_EQ(changed.count(), 6);
    delete photo.editor;
    EXPECT_EQ(focused.photoEditor(), nullptr);
    EXPECT_EQ(focused.photoWindow(), photo.binding);
    delete photo.binding;
    EXPECT_EQ(focused.photoWindow(), nullptr);
    EXPECT_EQ(changed.count(), 8);
}
