// The name sheet as the user meets it: focus at once, no confirming a blank name, the name
// passed as typed, and the sheet buttons in their dialog roles.

#include "NameSheet.h"
#include "SheetButtons.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvia;

namespace {

// Holds a shown name sheet for the save-template case and records what its callback receives. The
// tests reach the sheet's children by the object names "corvia.template.name" and
// "corvia.template.save", both built from the identifier passed to the sheet.
struct NameSheetFixture {
    // Every name the sheet hands to its callback is appended here in order, so an empty list means
    // the callback never ran and one entry means it ran once. It is declared before the sheet
    // because members are built in declaration order, and the sheet's callback writes to it.
    QStringList saved;
    NameSheet sheet { QStringLiteral("Save as template"), QStringLiteral("Save"), QStringLiteral("corvia.template"),
        [this](const QString& name) { saved.append(name); }, QString() };

    NameSheetFixture()
    {
        // The sheet is shown and waited on until it is exposed, so focus and visibility checks see
        // a real mapped window.
        sheet.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    }
    // findChild returns null when no child has that name, so the first test asserts both lookups
    // before anything else dereferences them.
    QLineEdit* field() { return sheet.findChild<QLineEdit*>(QStringLiteral("corvia.template.name")); }
    ConfirmButton* save() { return sheet.findChild<ConfirmButton*>(QStringLiteral("corvia.template.save")); }
};

} // namespace

TEST(NameSheetTests, ShowsReadyToTypeWithItsIdentifiers)
{
    NameSheetFixture f;
    ASSERT_NE(f.field(), nullptr);
    ASSERT_NE(f.save(), nullptr);
    EXPECT_TRUE(f.field()->hasFocus());
    EXPECT_EQ(f.sheet.height(), 220);
    EXPECT_EQ(f.sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(f.field()->placeholderText(), QStringLiteral("Name"));
    EXPECT_EQ(f.save()->text(), QStringLiteral("Save"));
    const auto* box = f.sheet.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->buttonRole(f.save()), QDialogButtonBox::AcceptRole);
    // The close button has no object name here, so it is found by its type.
    EXPECT_EQ(box->buttonRole(f.sheet.findChild<CloseButton*>()), QDialogButtonBox::RejectRole);
}

TEST(NameSheetTests, ABlankNameCannotBeConfirmed)
{
    NameSheetFixture f;
    // The empty string, plain spaces, and spaces around a tab all count as blank. Neither the
    // disabled button nor Return may accept them, and the sheet stays open.
    for (const char* blank : { "", "   ", " \t " }) {
        f.field()->setText(QString::fromLatin1(blank));
        EXPECT_FALSE(f.save()->isEnabled()) << '"' << blank << '"';
        QTest::keyClick(f.field(), Qt::Key_Return);
        EXPECT_TRUE(f.sheet.isVisible());
    }
    f.field()->setText(QStringLiteral("\n"));
    EXPECT_FALSE(f.save()->isEnabled());
    EXPECT_TRUE(f.saved.isEmpty());
}

TEST(NameSheetTests, ConfirmingPassesTheNameAsTypedOnceAndCloses)
{
    {
        NameSheetFixture f;
        // The spaces around the name are kept, so the callback gets "  name  " untrimmed.
        QTest::keyClicks(f.field(), QStringLiteral("  name  "));
        EXPECT_TRUE(f.save()->isEnabled());
        QTest::keyClick(f.field(), Qt::Key_Return);
        EXPECT_EQ(f.saved, QStringList { QStringLiteral("  name  ") });
        EXPECT_FALSE(f.sheet.isVisible());
        EXPECT_EQ(f.sheet.result(), QDialog::Accepted);
    }
    {
        // A fresh fixture, because the first sheet has already closed. This block confirms through
        // a mouse click instead of Return.
        NameSheetFixture f;
        QTest::keyClicks(f.field(), QStringLiteral("Studio"));
        QTest::mouseClick(f.save(), Qt::LeftButton);
        EXPECT_EQ(f.saved, QStringList { QStringLiteral("Studio") });
        EXPECT_FALSE(f.sheet.isVisible());
    }
}

TEST(NameSheetTests, CloseDismissesWithoutSaving)
{
    NameSheetFixture f;
    QTest::keyClicks(f.field(), QStringLiteral("Studio"));
    QTest::mouseClick(f.sheet.findChild<CloseButton*>(), Qt::LeftButton);
    EXPECT_FALSE(f.sheet.isVisible());
    EXPECT_EQ(f.sheet.result(), QDialog::Rejected);
    EXPECT_TRUE(f.saved.isEmpty());
}

TEST(NameSheetTests, SheetButtonsRunTheirActions)
{
    int closed = 0;
    int confirmed = 0;
    // The buttons are built without a sheet; each counter shows that one click runs its action
    // exactly once.
    CloseButton close([&] { ++closed; });
    ConfirmButton confirm(QStringLiteral("Set size"), [&] { ++confirmed; });
    EXPECT_FALSE(close.text().isEmpty());
    EXPECT_EQ(confirm.text(), QStringLiteral("Set size"));
    close.click();
    confirm.click();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(confirmed, 1);
}
