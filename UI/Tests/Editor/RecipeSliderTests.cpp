// The slider's commit rule, driven the way a user drives it: a drag commits once when it ends,
// a key step or an outside change commits at once, and showing the first value commits nothing.

#include "RecipeFields.h"
#include "RecipeSlider.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace corvia;

namespace {

struct Fixture {
    int commits = 0;
    RecipeSlider slider { QStringLiteral("Scale"), RecipeFields::scale.defaultValue,
        { RecipeFields::scale.minimum, RecipeFields::scale.maximum, RecipeFields::scale.step }, QStringLiteral("scale"),
        SliderReadout::percent(), std::nullopt, [this] { ++commits; } };
    QList<double> edits;

    Fixture()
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
    Fixture f;
    EXPECT_EQ(f.commits, 0);
    EXPECT_EQ(f.slider.value(), 0.85);
    EXPECT_EQ(f.slider.track()->objectName(), QStringLiteral("corvia.slider.scale"));
    EXPECT_EQ(f.slider.track()->accessibleName(), QStringLiteral("Scale"));
}

TEST(RecipeSliderTests, ADragCommitsOnceAtRelease)
{
    Fixture f;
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
    Fixture f;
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
