/*
 * Checks the button styling helpers through what a QPushButton reports and how it renders: the
 * look each helper assigns for a placement, the label colour taken from the palette and the tint,
 * and how control size and border shape change the size hint. Looks are compared both by
 * buttonLook and pixel for pixel on grabbed images.
 */
#include "ButtonStyles.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace InterfaceComponents;

namespace {

QImage render(QPushButton& button)
{
    // Resizing to the hint first means two buttons with equal hints produce images of equal
    // dimensions, so QImage equality compares their appearance and not a default widget size.
    button.resize(button.sizeHint());
    return button.grab().toImage();
}

TEST(ButtonStyles, inlinedGlassAndInlinedProminentGlassLookTheSame)
{
    QPushButton glass("Export");
    QPushButton prominent("Export");
    glassButton(&glass, ButtonPlacement::inlined);
    prominentGlassButton(&prominent, ButtonPlacement::inlined);

    EXPECT_EQ(buttonLook(&glass), ButtonLook::borderless);
    EXPECT_EQ(buttonLook(&prominent), ButtonLook::borderless);
    EXPECT_EQ(glass.sizeHint(), prominent.sizeHint());
    // Inlined, the two helpers must give not just the same look value but identical pixels.
    EXPECT_EQ(render(glass), render(prominent));
}

TEST(ButtonStyles, standaloneLooksDifferFromEachOtherAndFromTheBaseStyle)
{
    QPushButton plain("Apply");
    QPushButton glass("Apply");
    QPushButton prominent("Apply");
    glassButton(&glass, ButtonPlacement::standalone);
    prominentGlassButton(&prominent, ButtonPlacement::standalone);

    EXPECT_EQ(buttonLook(&plain), ButtonLook::standard);
    EXPECT_EQ(buttonLook(&glass), ButtonLook::glass);
    EXPECT_EQ(buttonLook(&prominent), ButtonLook::prominentGlass);
    const QImage glassImage = render(glass);
    EXPECT_NE(glassImage, render(prominent));
    // The plain button never had a style helper applied. Giving it the glass button's size makes
    // the inequality come from the look, not from images of different dimensions.
    plain.resize(glass.size());
    EXPECT_NE(plain.grab().toImage(), glassImage);
}

TEST(ButtonStyles, labelColourFollowsLookAndTint)
{
    QPushButton glass("Skip");
    glassButton(&glass, ButtonPlacement::standalone);
    const QPalette& palette = glass.palette();
    // With the tint in place the glass label uses Highlight; once cleared it falls back to
    // WindowText.
    EXPECT_EQ(labelColor(&glass), palette.color(QPalette::Highlight));
    clearTint(&glass);
    EXPECT_EQ(labelColor(&glass), palette.color(QPalette::WindowText));

    QPushButton prominent("Continue");
    prominentGlassButton(&prominent, ButtonPlacement::standalone);
    // The expected colour is read from the glass button's palette, not from the prominent button's
    // own.
    EXPECT_EQ(labelColor(&prominent), palette.color(QPalette::HighlightedText));
}

TEST(ButtonStyles, sizeFollowsControlSizeAndBorderShape)
{
    QWidget region;
    // Parented to the region before setControlSize is called, so the check below covers a button
    // that was already there.
    auto* button = new QPushButton("Continue", &region);
    glassButton(button, ButtonPlacement::standalone);
    const QSize regular = button->sizeHint();
    EXPECT_GE(regular.height(), 28);
    EXPECT_GT(regular.width(), button->fontMetrics().horizontalAdvance("Continue"));

    // A large region makes the buttons inside it large, also ones that were there before.
    setControlSize(&region, ControlSize::large);
    EXPECT_EQ(controlSize(button), ControlSize::large);
    EXPECT_GT(button->sizeHint().height(), regular.height());

    setBorderShape(button, ButtonBorderShape::circle);
    // A circle border makes the hint square, whatever the label's width.
    EXPECT_EQ(button->sizeHint().width(), button->sizeHint().height());
}

} // namespace
