// The slider's commit rule, driven the way a user drives it: a drag commits once when it ends,
// a key step or an outside change commits at once, and showing the first value commits nothing;
// and what a screen reader hears of it.

#include "RecipeFields.h"
#include "RecipeSlider.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvia;

namespace {

struct RecipeSliderFixture {
    int commits = 0;
    RecipeSlider slider { QStringLiteral("Scale"), RecipeFields::scale.defaultValue,
        { RecipeFields::scale.minimum, RecipeFields::scale.maximum, RecipeFields::scale.step }, QStringLiteral("scale"),
        SliderReadout::percent(), std::nullopt, [this] { ++commits; } };
    QList<double> edits;

    RecipeSliderFixture()
    {
        QObject::connect(&slider, &RecipeSlider::valueEdited, [this](double value) { edits.append(value); });
        slider.resize(300, 60);
        slider.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&slider));
    }
};

} // namespace

TEST(RecipeSliderTests, FirstShowCommitsNothingAndNamesTheSlider)
{
    RecipeSliderFixture f;
    EXPECT_EQ(f.commits, 0);
    EXPECT_EQ(f.slider.value(), 0.85);
    EXPECT_EQ(f.slider.track()->objectName(), QStringLiteral("corvia.slider.scale"));
    EXPECT_EQ(f.slider.track()->accessibleName(), QStringLiteral("Scale"));
}

TEST(RecipeSliderTests, ADragCommitsOnceAtRelease)
{
    RecipeSliderFixture f;
    RecipeSliderTrack* track = f.slider.track();
    const QPoint start = track->handleRect().center();
    QTest::mousePress(track, Qt::LeftButton, {}, start);
    EXPECT_TRUE(f.slider.isEditing());
    for (int dx : { 10, 20, 30, 40 })
        QTest::mouseMove(track, start - QPoint(dx, 0));
    EXPECT_GE(f.edits.size(), 2);
    EXPECT_LT(f.slider.value(), 0.85);
    EXPECT_EQ(f.commits, 0);
    QTest::mouseRelease(track, Qt::LeftButton, {}, start - QPoint(40, 0));
    EXPECT_FALSE(f.slider.isEditing());
    EXPECT_EQ(f.commits, 1);
    EXPECT_EQ(f.edits.last(), f.slider.value());
}

TEST(RecipeSliderTests, KeyStepsAndOutsideChangesCommitEachTime)
{
    RecipeSliderFixture f;
    f.slider.track()->setFocus();
    QTest::keyClick(f.slider.track(), Qt::Key_Right);
    EXPECT_EQ(f.commits, 1);
    EXPECT_DOUBLE_EQ(f.slider.value(), 0.86);
    QTest::keyClick(f.slider.track(), Qt::Key_Left);
    EXPECT_EQ(f.commits, 2);

    f.slider.setValue(0.5); // say, a Reset
    EXPECT_EQ(f.commits, 3);
    EXPECT_EQ(f.slider.readoutText(), SliderReadout::percent().text(0.5));
    f.slider.setValue(0.5); // the same value again is no change
    EXPECT_EQ(f.commits, 3);
    // A value between the steps is kept as given, not snapped.
    f.slider.setValue(0.855);
    EXPECT_EQ(f.slider.value(), 0.855);
    EXPECT_EQ(f.commits, 4);
    // Outside changes during a drag wait for its end.
    QTest::mousePress(f.slider.track(), Qt::LeftButton, {}, f.slider.track()->handleRect().center());
    f.slider.setValue(1.2);
    EXPECT_EQ(f.commits, 4);
    QTest::mouseRelease(f.slider.track(), Qt::LeftButton, {}, f.slider.track()->handleRect().center());
    EXPECT_EQ(f.commits, 5);
}

// A screen reader hears the number the readout shows, for its value, its range and its step, not
// the position of the step the slider stands on (a product size of 85 % once read as 75).
TEST(RecipeSliderTests, AScreenReaderHearsTheNumbersTheReadoutShows)
{
    const struct {
        const char* name;
        SliderReadout readout;
        RecipeSlider::Range range;
        double value;
        double heard, minimum, maximum, step;
        QString text;
    } cases[] = {
        { "product size", SliderReadout::percent(), { 0.1, 2, 0.01 }, 0.85, 85, 10, 200, 1, "85%" },
        { "exposure", SliderReadout::change(0, 2), { -2, 2, 0.02 }, 0.5, 25, -100, 100, 1, "+25" },
        { "color", SliderReadout::change(1, 1), { 0, 2, 0.01 }, 0.8, -20, -100, 100, 1, "-20" },
        { "caption size", SliderReadout::hidden(), { 0.02, 0.15, 0.001 }, 0.055, 0.055, 0.02, 0.15, 0.001, "0.055" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecipeSlider slider(
            QString::fromLatin1(c.name), c.value, c.range, QStringLiteral("x"), c.readout, std::nullopt, {});
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(slider.track());
        ASSERT_TRUE(heard && heard->valueInterface());
        EXPECT_EQ(heard->role(), QAccessible::Slider);
        EXPECT_EQ(heard->text(QAccessible::Name), QString::fromLatin1(c.name));
        EXPECT_EQ(heard->text(QAccessible::Value), c.text);
        if (c.readout != SliderReadout::hidden()) {
            EXPECT_EQ(slider.readoutText(), c.text);
        }
        QAccessibleValueInterface* value = heard->valueInterface();
        EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), c.heard);
        EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), c.minimum);
        EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), c.maximum);
        EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), c.step);
    }

    // One key step is one step of the number heard, and a number set by the screen reader is a
    // user's edit to the nearest step.
    RecipeSliderFixture f;
    QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(f.slider.track())->valueInterface();
    f.slider.track()->setFocus();
    QTest::keyClick(f.slider.track(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 86);
    value->setCurrentValue(50.4);
    EXPECT_DOUBLE_EQ(f.slider.value(), 0.5);
    EXPECT_DOUBLE_EQ(f.edits.last(), 0.5);
    EXPECT_EQ(f.commits, 2);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 50);
}
