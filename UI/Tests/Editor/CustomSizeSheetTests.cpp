// The custom size form reads what was typed strictly and hands it on unchecked; the sheet
// holds a confirmed size until it has gone and applies nothing when closed any other way.

#include "CustomSizeSheet.h"
#include "SheetButtons.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

using namespace corvia;

// Each case types a width and a height, clicks Set size and checks the size handed to the apply
// callback. The cases show the reading rules: a leading plus sign is accepted, while an empty
// field, a leading or inner space, or a unit suffix reads as 0 for that field alone. A negative
// number passes through unchecked, and a number beyond int's range becomes int's maximum.
TEST(CustomSizeSheetTests, SetSizeReadsTheFieldsStrictlyAndDismisses)
{
    const struct {
        const char* width;
        const char* height;
        PixelSize expected;
    } cases[] = {
        { "1200", "900", { 1200, 900 } },
        { "+1200", " 900", { 1200, 0 } },
        { "", "12 00", { 0, 0 } },
        { "-64", "1200px", { -64, 0 } },
        { "4294968296", "1000", { std::numeric_limits<int>::max(), 1000 } },
    };
    // The trace labels any failure with the typed pair. calls records the order of the two
    // callbacks, so the test can check that apply runs before dismiss.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        QStringList calls;
        std::optional<PixelSize> applied;
        // The form is local to the iteration, so the references its callbacks capture stay valid
        // for as long as the form exists.
        CustomSizeForm form(
            { 2048, 2048 },
            [&](PixelSize size) {
                applied = size;
                calls << QStringLiteral("apply");
            },
            [&] { calls << QStringLiteral("dismiss"); });
        form.widthField()->setText(QString::fromLatin1(c.width));
        form.heightField()->setText(QString::fromLatin1(c.height));
        // Never disabled, whatever the fields hold.
        EXPECT_TRUE(form.setSizeButton()->isEnabled());
        form.setSizeButton()->click();
        // ASSERT stops the case here, because the next line dereferences applied.
        ASSERT_TRUE(applied);
        EXPECT_EQ(*applied, c.expected);
        EXPECT_EQ(calls, (QStringList { QStringLiteral("apply"), QStringLiteral("dismiss") }));
    }
}

// Null callbacks are enough because nothing is clicked. Both fields start from the canvas size
// given, and the width field is the current one. The object names and the button text are fixed as
// shown.
TEST(CustomSizeSheetTests, TheFormStartsFromTheCanvasWithWidthFocused)
{
    CustomSizeForm form({ 1080, 1920 }, nullptr, nullptr);
    form.show();
    // The form is shown and exposed before the current field is read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.widthField()->text(), QStringLiteral("1080"));
    EXPECT_EQ(form.heightField()->text(), QStringLiteral("1920"));
    EXPECT_EQ(form.field(), CustomSizeForm::Field::width);
    EXPECT_EQ(form.widthField()->objectName(), QStringLiteral("corvia.canvas.width"));
    EXPECT_EQ(form.heightField()->objectName(), QStringLiteral("corvia.canvas.height"));
    EXPECT_EQ(form.setSizeButton()->objectName(), QStringLiteral("corvia.canvas.apply"));
    EXPECT_EQ(form.setSizeButton()->text(), QStringLiteral("Set size"));
}

namespace {

// canvas is read through a callback each time the sheet opens, so a test can change it between
// openings. The apply callback records each size and whether the sheet still counted as presented
// at that moment.
struct SheetFixture {
    QWidget host;
    PixelSize canvas { 2048, 2048 };
    QList<PixelSize> applied;
    // What the sheet looked like when each size arrived.
    QList<bool> presentedAtApply;
    QList<bool> presentedSignals;
    // The sheet is declared after everything its lambdas touch. That means it is built after them
    // and destroyed before them, and host outlives it.
    CustomSizeSheet sheet {
        &host,
        [this] { return canvas; },
        [this](PixelSize size) {
            applied.append(size);
            presentedAtApply.append(sheet.isPresented());
        },
    };

    // The connection is made before any opening, so every presentedChanged value is recorded. The
    // host is shown and exposed because the sheet's dialog is window-modal to it.
    SheetFixture()
    {
        QObject::connect(
            &sheet, &CustomSizeSheet::presentedChanged, [this](bool presented) { presentedSignals.append(presented); });
        host.resize(300, 300);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    // After setPresented(true) the dialog must exist. Waiting for it to be exposed lets key clicks
    // reach the form's fields.
    void open()
    {
        sheet.setPresented(true);
        ASSERT_NE(sheet.dialog(), nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.dialog()));
    }
};

} // namespace

// Typing applies nothing by itself. Return in the width field confirms, and the size reaches the
// callback only once isPresented is already false, after the true-then-false signals. The dialog
// pointer is null afterwards.
TEST(CustomSizeSheetTests, AConfirmedSizeArrivesOnlyAfterTheSheetHasGone)
{
    SheetFixture f;
    f.open();
    EXPECT_EQ(f.sheet.dialog()->windowModality(), Qt::WindowModal);
    QTest::keyClicks(f.sheet.form()->widthField(), QStringLiteral("1200"));
    f.sheet.form()->heightField()->setText(QStringLiteral("900"));
    EXPECT_TRUE(f.applied.isEmpty());
    QTest::keyClick(f.sheet.form()->widthField(), Qt::Key_Return);
    EXPECT_EQ(f.applied, (QList<PixelSize> { PixelSize { 1200, 900 } }));
    EXPECT_EQ(f.presentedAtApply, QList<bool> { false });
    EXPECT_EQ(f.presentedSignals, (QList<bool> { true, false }));
    EXPECT_EQ(f.sheet.dialog(), nullptr);
}

// Four ways of closing other than confirming. Each must present and then withdraw the sheet
// exactly once and apply nothing, even though a width was typed.
TEST(CustomSizeSheetTests, ClosingAnyOtherWayAppliesNothing)
{
    const struct {
        const char* way;
        std::function<void(CustomSizeSheet&)> close;
    } ways[] = {
        { "Close button", [](CustomSizeSheet& sheet) { sheet.form()->closeButton()->click(); } },
        { "Escape", [](CustomSizeSheet& sheet) { QTest::keyClick(sheet.form()->widthField(), Qt::Key_Escape); } },
        { "window closed", [](CustomSizeSheet& sheet) { sheet.dialog()->close(); } },
        { "owner closes", [](CustomSizeSheet& sheet) { sheet.setPresented(false); } },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        // A fresh fixture for each way, so the recorded signals and sizes start empty.
        SheetFixture f;
        f.open();
        f.sheet.form()->widthField()->setText(QStringLiteral("1200"));
        way.close(f.sheet);
        EXPECT_FALSE(f.sheet.isPresented());
        EXPECT_EQ(f.presentedSignals, (QList<bool> { true, false }));
        EXPECT_TRUE(f.applied.isEmpty());

        // The typed text went with the sheet; the next one starts from the canvas of that moment.
        f.canvas = { 1080, 1920 };
        // Reopening after the canvas changed shows that the new form reads the canvas callback
        // when it opens and does not keep the typed 1200.
        f.open();
        EXPECT_EQ(f.sheet.form()->widthField()->text(), QStringLiteral("1080"));
        EXPECT_EQ(f.sheet.form()->heightField()->text(), QStringLiteral("1920"));
        // Closes the sheet so the fixture is destroyed with no dialog up.
        f.sheet.setPresented(false);
    }
}
