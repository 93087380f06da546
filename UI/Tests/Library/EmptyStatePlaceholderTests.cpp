// The placeholder's texts wrap at the width they are given and keep every line, in a narrow
// column as in a wide page, where the lines stay within the text column.

#include "EmptyStatePlaceholder.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

using corvia::EmptyStatePlaceholder;

TEST(EmptyStatePlaceholder, TextsKeepEveryLineAtEachWidth)
{
    const QString description = QStringLiteral(
        "Select a photo to see its details, or select several photos to change their settings together.");
    for (const int width : { 200, 260, 900 }) {
        SCOPED_TRACE(width);
        EmptyStatePlaceholder placeholder(QStringLiteral("photo"), QStringLiteral("No Selection"), description);
        placeholder.resize(width, EmptyStatePlaceholder::minimumHeight);
        placeholder.show();
        QApplication::processEvents();

        for (QLabel* label : { placeholder.titleLabel(), placeholder.descriptionLabel() }) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            EXPECT_LE(label->width(), EmptyStatePlaceholder::textMaximumWidth);
            EXPECT_LE(label->geometry().right(), width);
            // Centred: the same room on either side, give or take a pixel of rounding.
            EXPECT_LE(std::abs(label->x() - (width - label->geometry().right() - 1)), 1);
        }
    }
}
