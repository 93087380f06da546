/*
 * Tests KeyboardClaim, a widget laid over part of a window that, when it gets its turn, picks a
 * control under it and gives that control the focus. The parameterised cases build controls in a
 * 400 × 300 window and put the claim over claimArea. The expected winner is the visible, enabled,
 * editable text control with the largest overlap, measured in window coordinates, with ties going
 * to the first control in the walk. The remaining tests check that the claim happens only once,
 * what leaving the window does to focus, and how takesKeyboardOnAppear covers a view, follows its
 * resizes and claims on a later event-loop turn.
 */
#include "KeyboardClaim.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

using InterfaceComponents::KeyboardClaim;

namespace {

// The claim covers (100, 100)–(300, 200) of a 400 × 300 window.
const QRect claimArea(100, 100, 200, 100);

// The parent owns the new control. The object name is what the cases match against, and the
// geometry is in the parent's coordinates.
template <typename Control> Control* place(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* control = new Control(parent);
    control->setObjectName(name);
    control->setGeometry(geometry);
    return control;
}

// Sized 400 × 300 so that claimArea sits inside it. Controls placed in it are deleted along with
// the window.
std::unique_ptr<QWidget> makeWindow()
{
    auto window = std::make_unique<QWidget>();
    window->resize(400, 300);
    return window;
}

void showAndSettle(QWidget* window)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Flushes posted events, so any deferred claim has run before the test reads field() or the
    // focus.
    QApplication::processEvents();
}

struct ClaimCase {
    std::string name;
    std::function<void(QWidget*)> build;
    QString expected; // object name of the chosen control; empty for none
};

void PrintTo(const ClaimCase& claimCase, std::ostream* out)
{
    *out << claimCase.name;
}

class KeyboardClaimChoices : public testing::TestWithParam<ClaimCase> { };

TEST_P(KeyboardClaimChoices, givesTheKeyboardToTheMostOverlappedEditableField)
{
    auto window = makeWindow();
    GetParam().build(window.get());
    // Created after build, so every control already exists. Its geometry is set before the window
    // is shown.
    auto* claim = new KeyboardClaim(window.get());
    claim->setGeometry(claimArea);
    showAndSettle(window.get());

    QWidget* chosen = claim->field();
    EXPECT_EQ(chosen ? chosen->objectName() : QString(), GetParam().expected);
    // Expected even when no field was chosen: the claim still counts as made.
    EXPECT_TRUE(claim->hasClaimed());
    if (chosen) {
        EXPECT_EQ(window->focusWidget(), chosen);
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, KeyboardClaimChoices,
    testing::Values(ClaimCase { "fullyCoveredBeatsHalfCovered",
                        [](QWidget* w) {
                            // The half-covered field comes first in the walk; area decides, not order.
                            place<QLineEdit>(w, "half", QRect(250, 120, 100, 30));
                            // The half field spans x 250–350 and overlaps the area by 50 × 30 =
                            // 1500. The full field lies entirely inside at 100 × 30 = 3000, so
                            // area wins over walk order.
                            place<QLineEdit>(w, "full", QRect(120, 160, 100, 30));
                        },
                        "full" },
        ClaimCase { "tieGoesToTheFirstInTheWalk",
            [](QWidget* w) {
                // Both fields lie fully inside the area (the second ends at 280, 180), so both
                // overlap 80 × 30 = 2400 and the tie goes to the first.
                place<QLineEdit>(w, "first", QRect(110, 110, 80, 30));
                place<QLineEdit>(w, "second", QRect(200, 150, 80, 30));
            },
            "first" },
        ClaimCase { "hiddenFieldIsNeverChosen",
            [](QWidget* w) {
                place<QLineEdit>(w, "hidden", QRect(100, 100, 200, 100))->hide();
                // This field overlaps by only 20 × 20 = 400, yet it wins because the hidden field
                // is skipped.
                place<QLineEdit>(w, "visible", QRect(280, 180, 100, 30));
            },
            "visible" },
        ClaimCase { "fieldInsideHiddenAncestorIsNeverChosen",
            [](QWidget* w) {
                auto* group = place<QWidget>(w, "group", QRect(100, 100, 200, 100));
                place<QLineEdit>(group, "insideHidden", QRect(0, 0, 200, 100));
                group->hide();
                // This field overlaps by 10 × 10 = 100. Only the group was hidden, so the field
                // inside it is excluded through its ancestor.
                place<QLineEdit>(w, "visible", QRect(290, 190, 50, 30));
            },
            "visible" },
        ClaimCase { "readOnlyTextViewIsNeverChosen",
            [](QWidget* w) {
                place<QTextEdit>(w, "readOnly", QRect(100, 100, 200, 100))->setReadOnly(true);
                // The read-only QTextEdit covers the whole area, but this field wins with its 100
                // px overlap.
                place<QLineEdit>(w, "editable", QRect(290, 190, 50, 30));
            },
            "editable" },
        ClaimCase { "disabledFieldIsNeverChosen",
            [](QWidget* w) {
                place<QLineEdit>(w, "disabled", QRect(100, 100, 200, 100))->setEnabled(false);
                place<QLineEdit>(w, "enabled", QRect(290, 190, 50, 30));
            },
            "enabled" },
        ClaimCase { "editableTextViewCompetesWithFields",
            [](QWidget* w) {
                place<QLineEdit>(w, "field", QRect(100, 100, 60, 30));
                // The field overlaps by 60 × 30 = 1800, while the editor spans 150–300 × 120–200
                // for 150 × 80 = 12000.
                place<QPlainTextEdit>(w, "editor", QRect(150, 120, 150, 80));
            },
            "editor" },
        ClaimCase { "nestedFieldMeasuredInWindowCoordinates",
            [](QWidget* w) {
                // At (10, 10) inside a container at (150, 120): fully inside the claim area.
                auto* container = place<QWidget>(w, "container", QRect(150, 120, 150, 80));
                // In window coordinates this is (160, 130) 100 × 40, an overlap of 4000. Read in
                // local coordinates at (10, 10), it would miss the area entirely.
                place<QLineEdit>(container, "nested", QRect(10, 10, 100, 40));
                // This one overlaps only x 280–300 × y 110–150, which is 800.
                place<QLineEdit>(w, "outside", QRect(280, 110, 100, 40));
            },
            "nested" },
        ClaimCase { "fieldOutsideTheAreaIsNotChosen",
            [](QWidget* w) {
                place<QLineEdit>(w, "outside", QRect(10, 10, 80, 30));
                // The button covers the whole area but is not a text field, and the other field
                // has no overlap, so nothing is chosen.
                place<QPushButton>(w, "button", QRect(100, 100, 200, 100));
            },
            "" }),
    [](const testing::TestParamInfo<ClaimCase>& info) { return info.param.name; });

TEST(KeyboardClaim, claimsOnlyOnceEvenWhenMovedToAnotherWindow)
{
    auto first = makeWindow();
    place<QLineEdit>(first.get(), "firstField", claimArea);
    auto* claim = new KeyboardClaim(first.get());
    claim->setGeometry(claimArea);
    showAndSettle(first.get());
    ASSERT_EQ(claim->field()->objectName(), "firstField");

    auto second = makeWindow();
    auto* secondField = place<QLineEdit>(second.get(), "secondField", claimArea);
    auto* elsewhere = place<QLineEdit>(second.get(), "elsewhere", QRect(10, 10, 80, 30));
    showAndSettle(second.get());
    // The focus is moved before the claim arrives, so a second claim would show up as the focus
    // leaving elsewhere.
    elsewhere->setFocus();
    claim->setParent(second.get());
    claim->setGeometry(claimArea);
    claim->show();
    QApplication::processEvents();

    EXPECT_EQ(claim->field()->objectName(), "firstField");
    EXPECT_EQ(second->focusWidget(), elsewhere);
    EXPECT_FALSE(secondField->hasFocus());
}

TEST(KeyboardClaim, leavingTheWindowGivesUpTheKeyboardItStillHolds)
{
    auto window = makeWindow();
    auto* field = place<QLineEdit>(window.get(), "field", claimArea);
    auto* claim = new KeyboardClaim(window.get());
    claim->setGeometry(claimArea);
    showAndSettle(window.get());
    ASSERT_EQ(window->focusWidget(), field);

    // Unparenting takes the claim out of the window while its field still has focus, and that
    // focus is dropped. With no parent to own it afterwards, the claim is deleted by hand.
    claim->setParent(nullptr);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(window->focusWidget(), nullptr);
    delete claim;
}

TEST(KeyboardClaim, leavingTheWindowLeavesFocusTheUserMovedElsewhere)
{
    auto window = makeWindow();
    place<QLineEdit>(window.get(), "field", claimArea);
    auto* other = place<QLineEdit>(window.get(), "other", QRect(10, 10, 80, 30));
    auto* claim = new KeyboardClaim(window.get());
    claim->setGeometry(claimArea);
    showAndSettle(window.get());
    other->setFocus();
    ASSERT_EQ(window->focusWidget(), other);

    // The user had already moved the focus away from the claimed field, so deleting the claim must
    // leave it where it is.
    delete claim;
    EXPECT_EQ(window->focusWidget(), other);
}

// A window holding a form with one e-mail field, the view that takesKeyboardOnAppear serves.
struct FormWindow {
    // Default member initializers run in declaration order, so the window exists before the form
    // and the form before the field.
    std::unique_ptr<QWidget> window = makeWindow();
    QWidget* form = place<QWidget>(window.get(), "form", QRect(0, 0, 200, 150));
    QLineEdit* field = place<QLineEdit>(form, "email", QRect(20, 20, 160, 30));
};

TEST(KeyboardClaim, takesKeyboardOnAppearCoversTheViewAndLetsClicksThrough)
{
    FormWindow f;
    KeyboardClaim* claim = InterfaceComponents::takesKeyboardOnAppear(f.form);
    showAndSettle(f.window.get());

    // The claim covers the form and lets clicks through, so the form's controls still receive
    // them.
    EXPECT_EQ(claim->geometry(), f.form->rect());
    EXPECT_TRUE(claim->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(claim->field(), f.field);
    f.form->resize(300, 200);
    // The claim follows the form's later resizes.
    EXPECT_EQ(claim->geometry(), QRect(0, 0, 300, 200));
}

TEST(KeyboardClaim, takesKeyboardOnAppearOnAViewAlreadyOnScreenClaimsOnItsTurn)
{
    FormWindow f;
    auto* other = place<QLineEdit>(f.window.get(), "other", QRect(250, 250, 100, 30));
    showAndSettle(f.window.get());
    other->setFocus();
    ASSERT_EQ(f.window->focusWidget(), other);

    // Applied after the window is shown and another field holds the focus. The following
    // processEvents gives the claim its turn, and it moves the focus.
    KeyboardClaim* claim = InterfaceComponents::takesKeyboardOnAppear(f.form);
    QApplication::processEvents();
    EXPECT_EQ(claim->field(), f.field);
    EXPECT_EQ(f.window->focusWidget(), f.field);
}

TEST(KeyboardClaim, aViewThatLeftEveryWindowBeforeItsTurnClaimsNothing)
{
    FormWindow f;
    KeyboardClaim* claim = InterfaceComponents::takesKeyboardOnAppear(f.form);
    f.window->show();
    // Detached before the event loop gives the claim its turn.
    f.form->setParent(nullptr);
    // Once unparented, the window no longer owns the form, so this pointer deletes it at the end
    // of the test.
    std::unique_ptr<QWidget> detached(f.form);
    QApplication::processEvents();
    EXPECT_TRUE(claim->hasClaimed());
    // The claim still counts as made but chose no field, so no focus moved in either widget tree.
    EXPECT_EQ(claim->field(), nullptr);
    EXPECT_EQ(detached->focusWidget(), nullptr);
    EXPECT_FALSE(f.field->hasFocus());
}

} // namespace
