/*
 * Checks PermissionNotice's layout on a shown widget. The symbol sits at the left edge and the
 * plain-text label starts 8 px after it. With no actions the label reaches the right edge. Given
 * buttons are reparented into the notice and placed after the text, with the same 8 px gap.
 */
#include "PermissionNotice.h"
#include "SymbolView.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using InterfaceComponents::PermissionNotice;

namespace {

TEST(PermissionNotice, withoutActionsTheTextTakesAllTheWidthAfterTheSymbol)
{
    PermissionNotice notice("exclamationmark.triangle.fill", Qt::red,
        "Corvia can’t open its library because access to Documents was refused.", "documents-denied-notice");
    // QWidget::heightForWidth returns -1 when a widget has no height-for-width, so 40 px is used
    // then to avoid an empty height.
    notice.resize(600, notice.heightForWidth(600) > 0 ? notice.heightForWidth(600) : 40);
    notice.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&notice));

    QLabel* text = notice.textLabel();
    EXPECT_EQ(text->objectName(), "documents-denied-notice");
    EXPECT_EQ(text->text(), "Corvia can’t open its library because access to Documents was refused.");
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(notice.symbolView()->effectiveColor(), QColor(Qt::red));
    EXPECT_EQ(notice.symbolView()->x(), 0);
    EXPECT_EQ(text->x(), notice.symbolView()->width() + 8);
    // geometry().right() is x + width - 1, so in a 600 px notice a label that fills the rest ends
    // at 599.
    EXPECT_EQ(text->geometry().right(), notice.width() - 1);
}

TEST(PermissionNotice, actionsFollowTheText)
{
    auto* open = new QPushButton("Open Settings");
    auto* retry = new QPushButton("Try Again");
    PermissionNotice notice("lock.fill", Qt::gray, "Access needed.", "notice", { open, retry });
    notice.resize(600, 40);
    notice.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&notice));

    EXPECT_EQ(open->parentWidget(), &notice);
    EXPECT_GT(open->x(), notice.textLabel()->geometry().right());
    // right() is inclusive, hence the minus one: a result of 8 means eight empty pixels between
    // the label and the first button.
    EXPECT_EQ(open->x() - notice.textLabel()->geometry().right() - 1, 8);
    EXPECT_GT(retry->x(), open->geometry().right());
}

} // namespace
