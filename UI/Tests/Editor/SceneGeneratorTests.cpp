// The scene generator: the same prompt gives the same PNG bytes, any other prompt other bytes,
// the words of the prompt show in the picture, and what it writes is a PNG of the scene's size
// in the private temporary folder.

#include "AppTemporaryFolder.h"
#include "SceneGenerator.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace corvia;

namespace {

// Equal PNG outputs compare and collect as short hex digests, so a set of them counts the distinct
// outputs.
QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// While alive, points XDG_RUNTIME_DIR at a fresh temporary directory. On destruction it puts the
// old value back, so the write test works in a folder of its own.
class RuntimeFolder {
public:
    // m_saved is initialised before the body runs, so it holds the variable's value from before
    // the override.
    RuntimeFolder()
        : m_saved(qgetenv("XDG_RUNTIME_DIR"))
    {
        // QTemporaryDir has already created the directory by this point; its path is exported as
        // UTF-8.
        qputenv("XDG_RUNTIME_DIR", m_folder.path().toUtf8());
    }
    // The destructor body runs before the members are destroyed, so the variable is restored
    // first. After that, QTemporaryDir removes the directory and whatever the generator wrote into
    // it.
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_saved); }

private:
    QTemporaryDir m_folder;
    QByteArray m_saved;
};

// The mean colour and the spread of lightness over a part of a scene, given as shares of its size.
struct Patch {
    // Each value is in the 0..1 range of QColor's floating-point channels, because every pixel
    // adds its share divided by the pixel count.
    double red = 0, green = 0, blue = 0, lightness = 0, spread = 0;
};

// Turns the share rectangle into pixels by truncation. For example, tableTop (0.3, 0.74, 0.4, 0.1)
// on a 1000 by 800 image gives x 300, y 592, 400 wide and 80 high.
Patch measure(const QImage& image, const QRectF& share)
{
    const QRect area(int(share.x() * image.width()), int(share.y() * image.height()),
        int(share.width() * image.width()), int(share.height() * image.height()));
    Patch patch;
    double squares = 0;
    // Dividing each pixel's term by the count builds the means directly. An area truncated to zero
    // width or height runs no iterations and leaves every field at 0.
    const double count = double(area.width()) * area.height();
    // QRect's bottom() and right() are inclusive, so the <= bounds visit exactly width times
    // height pixels.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            patch.red += c.redF() / count;
            patch.green += c.greenF() / count;
            patch.blue += c.blueF() / count;
            // Lightness here is the plain mean of the three channels, not a perceptual weighting.
            const double lightness = (c.redF() + c.greenF() + c.blueF()) / 3;
            patch.lightness += lightness / count;
            // This accumulates the mean of squared lightness, which the variance below needs.
            squares += lightness * lightness / count;
        }
    }
    // The spread is the standard deviation, computed as mean of squares minus square of mean;
    // rounding can push that difference just below zero, and the clamp keeps sqrt from returning
    // NaN. For example, half the pixels at 0.2 and half at 0.6 give mean 0.4, mean square 0.2,
    // variance 0.04 and spread 0.2.
    patch.spread = std::sqrt(std::max(0.0, squares - patch.lightness * patch.lightness));
    return patch;
}

// The middle of the table top, and of the wall above it (clear of the vignette's corners).
const QRectF tableTop(0.3, 0.74, 0.4, 0.1);
const QRectF wall(0.3, 0.32, 0.4, 0.12);

} // namespace

// Each word a seller would type changes what it names, against the same prompt with another
// word in its place.
TEST(SceneGeneratorTests, TheWordsOfThePromptShowInTheScene)
{
    // A case passes when `more`, measured in `area` through `value`, beats `less` by more than
    // `margin`.
    struct Case {
        const char* name;
        const char* more;
        const char* less;
        QRectF area;
        // A plain function pointer: the captureless lambdas below convert to it implicitly.
        double (*value)(const Patch&);
        double margin;
    };
    const auto lightness = [](const Patch& p) { return p.lightness; };
    const auto spread = [](const Patch& p) { return p.spread; };
    // Positive when red exceeds blue; blueness is its mirror, and greenness measures green against
    // the mean of red and blue.
    const auto warmth = [](const Patch& p) { return p.red - p.blue; };
    const auto blueness = [](const Patch& p) { return p.blue - p.red; };
    const auto greenness = [](const Patch& p) { return p.green - (p.red + p.blue) / 2; };
    // Margins are in the same 0..1 channel units as Patch. The grain cases need only 0.01 because
    // spread is a standard deviation and stays small.
    const Case cases[] = {
        { "marble is paler than walnut", "white marble table, soft light", "dark walnut table, soft light", tableTop,
            lightness, 0.3 },
        { "pale wood is paler than dark wood", "pale oak table", "dark oak table", tableTop, lightness, 0.15 },
        { "concrete is grainier than paper", "concrete table", "paper table", tableTop, spread, 0.01 },
        { "linen shows its weave", "linen cloth on the table", "paper on the table", tableTop, spread, 0.01 },
        { "stone is grainier than paper", "stone table", "paper table", tableTop, spread, 0.01 },
        { "slate is darker than limestone", "limestone table", "slate table", tableTop, lightness, 0.2 },
        { "glass mirrors the wall", "glass table, blue wall", "glass table, orange wall", tableTop, blueness, 0.05 },
        { "a named colour colours the wall", "sage green wall, oak table", "pink wall, oak table", wall, greenness,
            0.03 },
        { "a colour before a surface colours the surface", "blue linen", "orange linen", tableTop, blueness, 0.1 },
        { "warm light is warmer than cool light", "oak table, warm light", "oak table, cool light", wall, warmth,
            0.03 },
        { "morning is brighter than dusk", "oak table in the morning", "oak table at dusk", wall, lightness, 0.1 },
        { "outdoors there is sky", "marble table outdoors", "marble table in a room", QRectF(0.3, 0.05, 0.4, 0.1),
            blueness, 0.05 },
        { "a kitchen wall has tiles", "marble counter in a kitchen", "marble counter in a room", wall, spread, 0.01 },
        { "a shelf leaves the wall below it", "walnut shelf, white wall", "walnut table, white wall",
            QRectF(0.3, 0.86, 0.4, 0.06), lightness, 0.1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both prompts of a pair are rendered and measured over the same area, so only the swapped
        // word differs.
        const double more = c.value(measure(SceneGenerator::image(QString::fromUtf8(c.more)), c.area));
        const double less = c.value(measure(SceneGenerator::image(QString::fromUtf8(c.less)), c.area));
        // The check is strict, and the streamed values show both numbers when a case falls short.
        EXPECT_GT(more, less + c.margin) << more << " against " << less;
    }
}

TEST(SceneGeneratorTests, EqualPromptsGiveEqualBytesAndOthersDifferentOnes)
{
    // These prompts differ only by a trailing space or by letter case, and must still give
    // different bytes. The empty and 50000-character prompts must still decode at the scene's
    // size.
    const QStringList prompts {
        QStringLiteral("An empty pale stone table beside a window, soft daylight, no objects"),
        QStringLiteral("An empty pale stone table beside a window, soft daylight, no objects "),
        QStringLiteral("an empty pale stone table beside a window, soft daylight, no objects"),
        QStringLiteral("Walnut desk, evening lamp"),
        QStringLiteral("Tisch aus Eiche, Morgenlicht, ganz leer ☀️"),
        QString(),
        QString(50000, QLatin1Char('x')),
    };
    QSet<QByteArray> digests;
    for (const QString& prompt : prompts) {
        SCOPED_TRACE(prompt.left(40).toStdString());
        const QByteArray first = SceneGenerator::png(prompt);
        // Rendering again and comparing digests shows the output depends only on the prompt.
        EXPECT_EQ(sha256(SceneGenerator::png(prompt)), sha256(first));
        digests.insert(sha256(first));

        // The bytes are decoded from memory; QImageReader detects the format from the content, not
        // from a file name.
        QBuffer buffer;
        buffer.setData(first);
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), QByteArray("png"));
        const QImage decoded = reader.read();
        // An ASSERT inside the loop ends the whole test, not just this prompt.
        ASSERT_FALSE(decoded.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(decoded.size(), QSize(SceneGenerator::sceneWidth, SceneGenerator::sceneHeight));
    }
    // The set holds one digest per distinct output, so equal sizes mean no two prompts gave the
    // same bytes.
    EXPECT_EQ(digests.size(), prompts.size());
}

TEST(SceneGeneratorTests, WritesThePngIntoThePrivateTemporaryFolder)
{
    // Must outlive every write below so that all of them land in the temporary runtime folder.
    RuntimeFolder runtime;
    const QString prompt = QStringLiteral("Linen cloth on a marble counter");
    const QString path = SceneGenerator::write(prompt);
    // The trailing slash stops a sibling folder that merely shares the prefix from passing.
    EXPECT_TRUE(path.startsWith(AppTemporaryFolder::path() + QLatin1Char('/'))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".png")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds exactly what png() returns for the same prompt.
    EXPECT_EQ(file.readAll(), SceneGenerator::png(prompt));
    file.close();
    // The same prompt lands in the same file; another in its own.
    EXPECT_EQ(SceneGenerator::write(prompt), path);
    // Adding one character is enough to give a different file.
    EXPECT_NE(SceneGenerator::write(prompt + QLatin1Char('.')), path);
}
