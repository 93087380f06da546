// The canvas preset row: its tiles in order with their names and identifiers, outlines in the
// presets' proportions, clicks that only report, and feedback when the selection moves.

#include "CanvasPresets.h"
#include "SensoryFeedback.h"
#include "ShapePicker.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace corvia;

namespace {

// Installs itself as the feedback sink on construction and uninstalls on destruction. It must be
// built before the picker whose selection changes it should count.
class RecordingFeedback final : public InterfaceComponents::SensoryFeedback {
public:
    RecordingFeedback() { install(this); }
    ~RecordingFeedback() override { install(nullptr); }
    void selectionChanged() override { ++selections; }
    int selections = 0;
};

} // namespace

TEST(ShapePickerTests, ShowsThePresetsInOrderWithTheirNames)
{
    // A null callback: this picker reports clicks to no one.
    ShapePicker picker(CanvasPreset::portrait, nullptr);
    EXPECT_EQ(picker.objectName(), QStringLiteral("corvia.shapes"));
    const struct {
        CanvasPreset preset;
        const char* identifier;
        const char* accessibleName;
        const char* ratio;
    } expected[] = {
        { CanvasPreset::square, "corvia.canvas.square", "Square, 1:1", "1:1" },
        { CanvasPreset::portrait, "corvia.canvas.portrait", "Portrait, 4:5", "4:5" },
        { CanvasPreset::story, "corvia.canvas.story", "Story, 9:16", "9:16" },
        { CanvasPreset::landscape, "corvia.canvas.landscape", "Landscape, 3:2", "3:2" },
        { CanvasPreset::custom, "corvia.canvas.custom", "Custom", "Any" },
    };
    // Asserting the count first keeps the loop from reading grid items that are not there.
    ASSERT_EQ(picker.grid()->count(), 5);
    for (int i = 0; i < 5; ++i) {
        const auto& e = expected[i];
        SCOPED_TRACE(e.identifier);
        // qobject_cast gives null if the item's widget is not a ShapeTile, and the ASSERT stops
        // before it is dereferenced.
        const auto* tile = qobject_cast<ShapeTile*>(picker.grid()->itemAt(i)->widget());
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->preset(), e.preset);
        EXPECT_EQ(tile->objectName(), QString::fromLatin1(e.identifier));
        EXPECT_EQ(tile->accessibleName(), QString::fromLatin1(e.accessibleName));
        EXPECT_EQ(canvasPresetRatioText(e.preset), QString::fromLatin1(e.ratio));
        // Only portrait starts selected, because the picker was constructed with it.
        EXPECT_EQ(tile->isSelected(), e.preset == CanvasPreset::portrait);
        EXPECT_GE(tile->sizeHint().width(), ShapeTile::minimumTileWidth);
        EXPECT_GE(tile->sizeHint().height(), ShapeTile::minimumTileHeight);
    }
}

TEST(ShapePickerTests, OutlinesHaveTheCanvasProportionsFittedInTheIconFrame)
{
    const struct {
        CanvasPreset preset;
        double ratio;
    } cases[] = {
        { CanvasPreset::square, 1 },
        { CanvasPreset::portrait, 0.8 },
        { CanvasPreset::story, 0.5625 },
        { CanvasPreset::landscape, 1.5 },
    };
    // The frame is the square icon area at the origin that each outline must fit inside.
    const QRectF frame(0, 0, ShapeTile::iconSide, ShapeTile::iconSide);
    for (const auto& c : cases) {
        const QRectF outline = ShapeTile::outlineRect(c.preset);
        // The ratio is width over height: 4:5 is 0.8, 9:16 is 0.5625, and 3:2 is 1.5.
        EXPECT_NEAR(outline.width() / outline.height(), c.ratio, 1e-9) << canvasPresetTitle(c.preset).toStdString();
        // The longer side fills the icon. For example, portrait is 0.8 times iconSide wide and
        // iconSide tall, centred in the frame.
        EXPECT_DOUBLE_EQ(std::max(outline.width(), outline.height()), ShapeTile::iconSide);
        EXPECT_TRUE(frame.contains(outline));
        EXPECT_EQ(outline.center(), frame.center());
    }
    // Custom has no fixed proportion, so it gets an empty outline.
    EXPECT_TRUE(ShapeTile::outlineRect(CanvasPreset::custom).isEmpty());
}

TEST(ShapePickerTests, ClickingATileOnlyReportsItsPreset)
{
    QList<CanvasPreset> chosen;
    // The callback records each preset the picker reports, in order.
    ShapePicker picker(CanvasPreset::square, [&](CanvasPreset preset) { chosen.append(preset); });
    // heightForWidth gives the height the wrapped tiles need at 300 wide.
    picker.resize(300, picker.heightForWidth(300));
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    const QList<CanvasPreset> order { CanvasPreset::square, CanvasPreset::portrait, CanvasPreset::story,
        CanvasPreset::landscape, CanvasPreset::custom };
    // Starts as a null QRect, which intersects nothing, so the first tile passes; after that only
    // consecutive tiles are compared.
    QRect previous;
    for (const CanvasPreset preset : order) {
        ShapeTile* tile = picker.tile(preset);
        // At 300 wide the tiles wrap; none overlaps another or is squeezed below its size.
        EXPECT_FALSE(tile->geometry().intersects(previous));
        EXPECT_GE(tile->height(), ShapeTile::minimumTileHeight);
        previous = tile->geometry();
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    }
    // All five clicks were reported, yet the selection stays on square: clicking does not select.
    EXPECT_EQ(chosen, order);
    EXPECT_EQ(picker.selection(), CanvasPreset::square);
    EXPECT_TRUE(picker.tile(CanvasPreset::square)->isSelected());
    EXPECT_FALSE(picker.tile(CanvasPreset::custom)->isSelected());
}

TEST(ShapePickerTests, AMovedSelectionPlaysFeedbackOnce)
{
    // Declared before the picker, so it is destroyed after it.
    RecordingFeedback feedback;
    ShapePicker picker(CanvasPreset::square, nullptr);
    // Setting the preset that is already selected plays nothing.
    picker.setSelection(CanvasPreset::square);
    EXPECT_EQ(feedback.selections, 0);
    picker.setSelection(CanvasPreset::custom);
    // The repeat is again a non-move, so the count stays at the single change to custom.
    picker.setSelection(CanvasPreset::custom);
    EXPECT_EQ(feedback.selections, 1);
    EXPECT_TRUE(picker.tile(CanvasPreset::custom)->isSelected());
    EXPECT_FALSE(picker.tile(CanvasPreset::square)->isSelected());
}
