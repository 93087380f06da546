#include "SceneGenerator.h"

#include "AppTemporaryFolder.h"
#include "PhotoError.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace corvia {

namespace {

// What the table top is made of; `unnamed` keeps the plain grain of a prompt that names none.
enum class Surface { unnamed, wood, marble, concrete, linen, paper, stone, glass };
// Where the table stands.
enum class Setting { room, kitchen, bathroom, studio, outdoor, shelf };

// Everything about a scene that the prompt decides: first from its digest, then from the words
// of it that name a surface, a colour, the light or a setting.
struct SceneLook {
    QColor wall;
    QColor table;
    QColor light;
    bool lightFromLeft;
    // 0 ... 1: how strongly the daylight falls in.
    double lightStrength;
    // The back edge of the table, as a share of the height.
    double horizon;
    // Seeds the grain of the table top.
    quint64 grainSeed;
    Surface surface = Surface::unnamed;
    Setting setting = Setting::room;
    // Evening light: the whole scene dimmer and warmer toward its top.
    bool dusk = false;
    // Even light from the front with no window: a photo studio.
    bool studioLight = false;
};

SceneLook look(const QByteArray& digest)
{
    const auto unit = [&digest](int index) { return quint8(digest[index]) / 255.0; };
    SceneLook look;
    // Any hue, but pale and quiet: the product in front must stay what the eye goes to.
    look.wall = QColor::fromHslF(float(unit(0)), float(0.08 + 0.22 * unit(1)), float(0.74 + 0.16 * unit(2)));
    look.table = QColor::fromHslF(float(unit(3)), float(0.05 + 0.22 * unit(4)), float(0.60 + 0.24 * unit(5)));
    look.lightFromLeft = (quint8(digest[6]) & 1) != 0;
    // From golden late-afternoon light to cool overcast light.
    const double warmth = unit(7);
    look.light = QColor::fromRgbF(float(0.88 + 0.12 * warmth), float(0.92 - 0.02 * warmth), float(1.0 - 0.22 * warmth));
    look.lightStrength = 0.35 + 0.45 * unit(8);
    look.horizon = 0.56 + 0.10 * unit(9);
    std::memcpy(&look.grainSeed, digest.constData() + 10, sizeof look.grainSeed);
    return look;
}

// The words a seller types for a scene, each with what it sets. Matched whole, in lower case.
struct SurfaceWord {
    const char* word;
    Surface surface;
    // Lightness of the material as it usually looks, 0 ... 1.
    double lightness;
};
constexpr SurfaceWord surfaceWords[] = {
    { "wood", Surface::wood, 0.52 },
    { "wooden", Surface::wood, 0.52 },
    { "timber", Surface::wood, 0.52 },
    { "oak", Surface::wood, 0.58 },
    { "teak", Surface::wood, 0.46 },
    { "cherry", Surface::wood, 0.40 },
    { "walnut", Surface::wood, 0.30 },
    { "ebony", Surface::wood, 0.16 },
    { "maple", Surface::wood, 0.72 },
    { "birch", Surface::wood, 0.76 },
    { "pine", Surface::wood, 0.70 },
    { "ash", Surface::wood, 0.70 },
    { "bamboo", Surface::wood, 0.68 },
    { "marble", Surface::marble, 0.90 },
    { "concrete", Surface::concrete, 0.60 },
    { "cement", Surface::concrete, 0.60 },
    { "linen", Surface::linen, 0.84 },
    { "cloth", Surface::linen, 0.84 },
    { "tablecloth", Surface::linen, 0.84 },
    { "fabric", Surface::linen, 0.80 },
    { "cotton", Surface::linen, 0.88 },
    { "paper", Surface::paper, 0.94 },
    { "cardboard", Surface::paper, 0.62 },
    { "kraft", Surface::paper, 0.62 },
    { "stone", Surface::stone, 0.58 },
    { "slate", Surface::stone, 0.30 },
    { "granite", Surface::stone, 0.42 },
    { "limestone", Surface::stone, 0.78 },
    { "travertine", Surface::stone, 0.76 },
    { "glass", Surface::glass, 0.80 },
};

struct ColourWord {
    const char* word;
    QRgb colour;
};
constexpr ColourWord colourWords[] = {
    { "white", 0xf4f3ef },
    { "ivory", 0xf3eedd },
    { "cream", 0xf1e6cc },
    { "beige", 0xdccbb0 },
    { "sand", 0xd8c39e },
    { "grey", 0x9a9a98 },
    { "gray", 0x9a9a98 },
    { "charcoal", 0x44464a },
    { "black", 0x232326 },
    { "pink", 0xefb7c2 },
    { "blush", 0xf0c9c6 },
    { "red", 0xc2403a },
    { "terracotta", 0xc56b4a },
    { "orange", 0xe58a3c },
    { "peach", 0xf3bf9c },
    { "yellow", 0xefd35a },
    { "mustard", 0xc9a23a },
    { "green", 0x6f9a62 },
    { "sage", 0xa9b89a },
    { "olive", 0x7f7d45 },
    { "mint", 0xb5dfc8 },
    { "blue", 0x5c86c0 },
    { "navy", 0x2c3b60 },
    { "teal", 0x3c8a88 },
    { "turquoise", 0x53bfb8 },
    { "purple", 0x7d5a9c },
    { "lavender", 0xbcaedb },
    { "lilac", 0xc7a9d4 },
    { "brown", 0x7a5638 },
    { "tan", 0xc29c72 },
};

struct SettingWord {
    const char* word;
    Setting setting;
};
constexpr SettingWord settingWords[] = {
    { "kitchen", Setting::kitchen },
    { "bathroom", Setting::bathroom },
    { "bath", Setting::bathroom },
    { "studio", Setting::studio },
    { "outdoor", Setting::outdoor },
    { "outdoors", Setting::outdoor },
    { "outside", Setting::outdoor },
    { "garden", Setting::outdoor },
    { "patio", Setting::outdoor },
    { "terrace", Setting::outdoor },
    { "shelf", Setting::shelf },
    { "shelves", Setting::shelf },
    { "bookshelf", Setting::shelf },
};

// The hue for QColor::fromHslF, also of a grey (whose own hue reads -1).
float hueOf(const QColor& color)
{
    return std::max(0.0f, color.hslHueF());
}

bool isWord(const QString& word, const char* listed)
{
    return word == QLatin1String(listed);
}

bool isAny(const QString& word, std::initializer_list<const char*> listed)
{
    return std::any_of(listed.begin(), listed.end(), [&](const char* one) { return isWord(word, one); });
}

// A pale wall in the named colour's hue: the product in front must stay what the eye goes to. A
// dark colour gives a dark wall.
QColor wallIn(const QColor& named)
{
    const float lightness = named.lightnessF();
    if (lightness < 0.3f)
        return QColor::fromHslF(hueOf(named), named.hslSaturationF() * 0.7f, 0.26f);
    return QColor::fromHslF(hueOf(named), std::min(named.hslSaturationF(), 0.45f), 0.62f + 0.3f * lightness);
}

// Sets in `look` what the words of `prompt` name; whatever they leave open stays as the digest
// made it. Words are runs of letters, in lower case; "pale", "light" and "dark" before a surface
// or a colour lighten or darken it; a colour right before a surface colours the surface, the first
// other colour colours the wall.
void applyWords(SceneLook& look, const QString& prompt)
{
    QStringList words;
    QString word;
    for (const QChar c : prompt.toLower() + QLatin1Char(' ')) {
        if (c.isLetter()) {
            word += c;
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    std::optional<double> tone; // pale (+) or dark (-), waiting for its surface or colour
    std::optional<QColor> colour; // waiting for a surface to colour
    std::optional<double> warmth;
    std::optional<double> strength;
    bool wallNamed = false;
    const auto settleColour = [&] {
        if (colour && !wallNamed) {
            look.wall = wallIn(*colour);
            wallNamed = true;
        }
        colour.reset();
    };
    for (const QString& w : words) {
        if (isAny(w, { "pale", "light", "bleached", "whitewashed" })) {
            tone = 0.22;
            continue;
        }
        if (isAny(w, { "dark", "deep", "smoked" })) {
            tone = -0.22;
            continue;
        }
        const auto* surface = std::find_if(
            std::begin(surfaceWords), std::end(surfaceWords), [&](const SurfaceWord& s) { return isWord(w, s.word); });
        if (surface != std::end(surfaceWords)) {
            look.surface = surface->surface;
            const double lightness = std::clamp(surface->lightness + tone.value_or(0), 0.08, 0.97);
            if (colour) {
                look.table = QColor::fromHslF(
                    hueOf(*colour), colour->hslSaturationF(), float(std::clamp(lightness, 0.2, 0.9)));
            } else if (surface->surface == Surface::wood) {
                // Wood runs from pale honey to near black, warmer and more saturated in the middle.
                look.table = QColor::fromHslF(
                    0.075f, float(0.30 + 0.25 * (1 - std::abs(lightness - 0.5) * 2)), float(lightness));
            } else if (surface->surface == Surface::glass) {
                look.table = look.wall.darker(108);
            } else {
                // Stone, paper and cloth keep a trace of warmth; marble and concrete are near grey.
                const bool warmMaterial = surface->surface == Surface::linen || surface->surface == Surface::paper
                    || isAny(w, { "limestone", "travertine", "cardboard", "kraft" });
                look.table = QColor::fromHslF(0.09f, warmMaterial ? 0.25f : 0.03f, float(lightness));
            }
            tone.reset();
            colour.reset();
            continue;
        }
        const auto* named = std::find_if(
            std::begin(colourWords), std::end(colourWords), [&](const ColourWord& c) { return isWord(w, c.word); });
        if (named != std::end(colourWords)) {
            settleColour();
            QColor value = QColor::fromRgb(named->colour);
            if (tone)
                value = QColor::fromHslF(
                    hueOf(value), value.hslSaturationF(), float(std::clamp(value.lightnessF() + *tone, 0.05, 0.95)));
            colour = value;
            tone.reset();
            continue;
        }
        // A colour not followed by a surface colours the wall.
        settleColour();
        tone.reset();
        const auto* setting = std::find_if(
            std::begin(settingWords), std::end(settingWords), [&](const SettingWord& s) { return isWord(w, s.word); });
        if (setting != std::end(settingWords))
            look.setting = setting->setting;
        if (isAny(w, { "soft", "diffuse", "diffused", "overcast", "gentle" }))
            strength = 0.42;
        if (isAny(w, { "bright", "sunny", "sunlit", "sunlight", "sunshine", "daylight" }) && !strength)
            strength = 0.85;
        if (isAny(w, { "warm", "golden", "cosy", "cozy" }))
            warmth = 1.0;
        if (isAny(w, { "cool", "cold", "crisp" }))
            warmth = 0.0;
        if (isAny(w, { "morning", "dawn", "sunrise" })) {
            warmth = warmth.value_or(0.55);
            strength = strength.value_or(0.75);
            look.lightFromLeft = true;
        }
        if (isAny(w, { "dusk", "evening", "twilight", "sunset", "night" })) {
            look.dusk = true;
            warmth = 1.0;
            strength = 0.5;
        }
        if (isWord(w, "studio"))
            look.studioLight = true;
    }
    settleColour();
    if (warmth)
        look.light
            = QColor::fromRgbF(float(0.84 + 0.16 * *warmth), float(0.92 - 0.06 * *warmth), float(1.0 - 0.34 * *warmth));
    if (strength)
        look.lightStrength = *strength;
    if (!wallNamed && look.setting == Setting::kitchen)
        look.wall = QColor::fromRgb(0xeeeeea);
    if (!wallNamed && look.setting == Setting::bathroom)
        look.wall = QColor::fromRgb(0xd9e8e6);
    if (look.setting == Setting::studio && look.surface == Surface::unnamed) {
        // A seamless paper sweep: the table is the backdrop curving forward.
        look.surface = Surface::paper;
        look.table = look.wall;
    }
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// A number in [0, 1) from the engine's raw output: the engine's sequence is fixed by the
// standard, whereas the library's distributions may differ between implementations.
double uniform(std::mt19937_64& engine)
{
    return double(engine() >> 11) * 0x1.0p-53;
}

// A quadrilateral with soft edges, drawn as layers that shrink toward its middle.
void softPatch(QPainter& painter, const QPolygonF& shape, const QColor& color, double alpha)
{
    const QPointF middle = shape.boundingRect().center();
    constexpr int layers = 10;
    for (int layer = 0; layer < layers; ++layer) {
        const double shrink = 1.0 - 0.035 * layer;
        QPolygonF scaled;
        for (const QPointF& point : shape)
            scaled << middle + (point - middle) * shrink;
        painter.setBrush(withAlpha(color, alpha / layers));
        painter.drawPolygon(scaled);
    }
}

// The sky and a far hedge of an outdoor scene, in place of the wall.
void paintOutdoors(QPainter& painter, const SceneLook& look, double width, double height)
{
    const double edge = height * look.horizon;
    QLinearGradient sky(0, 0, 0, edge);
    sky.setColorAt(0, look.dusk ? QColor(0x5d5486) : QColor(0x8fbbe3));
    sky.setColorAt(1, look.dusk ? QColor(0xf2a866) : QColor(0xe4eef5));
    painter.fillRect(QRectF(0, 0, width, edge), sky);
    const double sunX = look.lightFromLeft ? width * 0.15 : width * 0.85;
    QRadialGradient sun(QPointF(sunX, height * 0.16), width * 0.5);
    sun.setColorAt(0, withAlpha(look.light, 0.9 * look.lightStrength));
    sun.setColorAt(1, withAlpha(look.light, 0));
    painter.fillRect(QRectF(0, 0, width, edge), sun);
    std::mt19937_64 engine(look.grainSeed);
    painter.setPen(Qt::NoPen);
    for (int row = 0; row < 2; ++row) {
        // The far row paler in the haze, the near one lower and darker.
        const QColor leaves = row == 0 ? QColor(0xa9bf9c) : QColor(0x6f9460);
        for (double x = -40; x < width + 40; x += 40 + 40 * uniform(engine)) {
            const double radius = height * (0.025 + 0.025 * uniform(engine)) * (row + 1);
            painter.setBrush(withAlpha(look.dusk ? leaves.darker(170) : leaves, row == 0 ? 0.6 : 0.8));
            painter.drawEllipse(QPointF(x, edge - radius * 0.2 + row * height * 0.01), radius * 1.4, radius);
        }
    }
}

// Tiles over the wall: long ones laid in courses in a kitchen, small squares in a bathroom.
void paintTiles(QPainter& painter, const SceneLook& look, double width, double height)
{
    const double edge = height * look.horizon;
    const bool kitchen = look.setting == Setting::kitchen;
    const double tileHeight = kitchen ? height * 0.045 : height * 0.07;
    const double tileWidth = kitchen ? tileHeight * 2.6 : tileHeight;
    painter.setPen(QPen(withAlpha(look.wall.darker(135), 0.55), 2));
    painter.setBrush(Qt::NoBrush);
    int course = 0;
    for (double y = edge; y > -tileHeight; y -= tileHeight, ++course) {
        painter.drawLine(QPointF(0, y), QPointF(width, y));
        const double offset = kitchen && course % 2 ? tileWidth / 2 : 0;
        for (double x = offset; x < width; x += tileWidth)
            painter.drawLine(QPointF(x, y), QPointF(x, y - tileHeight));
    }
    // A glaze: each course catches the light a little at its top.
    for (double y = edge - tileHeight; y > 0; y -= tileHeight)
        painter.fillRect(QRectF(0, y + 2, width, 3), withAlpha(Qt::white, 0.18));
}

void paintWall(QPainter& painter, const SceneLook& look, double width, double height)
{
    const double edge = height * look.horizon;
    if (look.setting == Setting::outdoor) {
        paintOutdoors(painter, look, width, height);
        return;
    }
    QLinearGradient wall(0, 0, 0, edge);
    wall.setColorAt(0, look.wall.darker(114));
    wall.setColorAt(1, look.wall);
    painter.fillRect(QRectF(0, 0, width, edge), wall);

    const double lightX = look.studioLight ? width * 0.5 : look.lightFromLeft ? width * 0.12 : width * 0.88;
    QRadialGradient glow(QPointF(lightX, height * 0.18), width * 0.9);
    glow.setColorAt(0, withAlpha(look.light, look.lightStrength * 0.75));
    glow.setColorAt(1, withAlpha(look.light, 0));
    painter.fillRect(QRectF(0, 0, width, edge), glow);

    // The window's light on the wall: four panes, slanting away from the light.
    const double slant = (look.lightFromLeft ? 1 : -1) * width * 0.06;
    const double paneWidth = width * 0.11;
    const double paneHeight = height * 0.17;
    const double gap = width * 0.012;
    const double left = look.lightFromLeft ? width * 0.16 : width * 0.84 - 2 * paneWidth - gap;
    const double top = height * 0.12;
    painter.setPen(Qt::NoPen);
    for (int row = 0; row < (look.studioLight ? 0 : 2); ++row) {
        for (int column = 0; column < 2; ++column) {
            const double x = left + column * (paneWidth + gap) + row * slant * 0.5;
            const double y = top + row * (paneHeight + gap);
            const QPolygonF pane { QPointF(x, y), QPointF(x + paneWidth, y),
                QPointF(x + paneWidth + slant * 0.5, y + paneHeight), QPointF(x + slant * 0.5, y + paneHeight) };
            softPatch(painter, pane, look.light, 0.55 * look.lightStrength);
        }
    }

    if (look.setting == Setting::kitchen || look.setting == Setting::bathroom)
        paintTiles(painter, look, width, height);

    // The soft shadow where the wall meets the table.
    QLinearGradient contact(0, edge - height * 0.06, 0, edge);
    contact.setColorAt(0, withAlpha(Qt::black, 0));
    contact.setColorAt(1, withAlpha(Qt::black, 0.14));
    painter.fillRect(QRectF(0, edge - height * 0.06, width, height * 0.06), contact);
}

// How strands of grain or veins run across a table top.
struct Strands {
    int count;
    // Kept clear along the back and the front edge, in pixels.
    double inset;
    // How far a strand waves, as a share of the top's depth.
    double wave;
    // How much darker than the top, as QColor::darker takes it.
    int darker;
    // The strands' opacity: the least and how much more it may be.
    double alpha;
    double alphaRange;
};

// Grain or veins, closer together toward the back, as a flat top seen at an angle shows them.
void paintStrands(
    QPainter& painter, const SceneLook& look, double width, double back, double front, const Strands& strands)
{
    std::mt19937_64 engine(look.grainSeed);
    painter.setBrush(Qt::NoBrush);
    for (int strand = 0; strand < strands.count; ++strand) {
        const double depth = std::pow((strand + uniform(engine)) / strands.count, 1.6);
        const double y = back + strands.inset + (front - back - 2 * strands.inset) * depth;
        const double wave = (front - back) * strands.wave * (0.3 + depth);
        QPainterPath path(QPointF(-20, y));
        path.cubicTo(QPointF(width * 0.3, y + wave * (uniform(engine) - 0.5) * 2),
            QPointF(width * 0.7, y + wave * (uniform(engine) - 0.5) * 2),
            QPointF(width + 20, y + wave * (uniform(engine) - 0.5)));
        painter.setPen(
            QPen(withAlpha(look.table.darker(strands.darker), strands.alpha + strands.alphaRange * uniform(engine)),
                1 + 2.5 * depth));
        painter.drawPath(path);
    }
}

// The grain of a wooden top: strong strands, and the seams between its planks running to the back.
void paintWood(QPainter& painter, const SceneLook& look, double width, double back, double front)
{
    paintStrands(painter, look, width, back, front, { 46, 4, 0.025, 150, 0.08, 0.10 });
    const QPointF vanishing(width / 2, back - (front - back) * 2.2);
    painter.setPen(QPen(withAlpha(look.table.darker(170), 0.45), 2));
    for (int seam = -3; seam <= 3; ++seam) {
        const QPointF atFront(width / 2 + seam * width * 0.19, front);
        const double t = (back - atFront.y()) / (vanishing.y() - atFront.y());
        painter.drawLine(atFront, atFront + (vanishing - atFront) * t);
    }
}

// Veins of marble: wandering lines across the top, a few strong, most faint.
void paintMarble(QPainter& painter, const SceneLook& look, double width, double back, double front)
{
    std::mt19937_64 engine(look.grainSeed);
    painter.setBrush(Qt::NoBrush);
    for (int vein = 0; vein < 14; ++vein) {
        QPointF at(width * uniform(engine), back + (front - back) * uniform(engine));
        double heading = (uniform(engine) - 0.5) * 1.2;
        QPainterPath path(at);
        for (int step = 0; step < 60; ++step) {
            heading += (uniform(engine) - 0.5) * 0.5;
            at += QPointF(std::cos(heading) * 22, std::sin(heading) * 9);
            path.lineTo(at);
        }
        const bool strong = vein < 4;
        painter.setPen(QPen(withAlpha(look.table.darker(strong ? 175 : 140), strong ? 0.45 : 0.25), strong ? 2.6 : 1.2,
            Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
}

// Speckles of concrete or stone: many small grains lighter and darker than the ground.
void paintSpeckles(
    QPainter& painter, const SceneLook& look, double width, double back, double front, int count, double contrast)
{
    std::mt19937_64 engine(look.grainSeed);
    painter.setPen(Qt::NoPen);
    for (int grain = 0; grain < count; ++grain) {
        const double depth = uniform(engine);
        const QPointF at(width * uniform(engine), back + (front - back) * depth);
        const double radius = (0.6 + 1.8 * uniform(engine)) * (0.5 + depth);
        const bool dark = uniform(engine) < 0.6;
        painter.setBrush(withAlpha(
            dark ? look.table.darker(int(100 + 60 * contrast)) : look.table.lighter(125), 0.25 + 0.35 * contrast));
        painter.drawEllipse(at, radius, radius * 0.7);
    }
}

// The weave of linen and its soft folds.
void paintLinen(QPainter& painter, const SceneLook& look, double width, double back, double front)
{
    for (double y = back; y < front; y += 3)
        painter.fillRect(QRectF(0, y, width, 1), withAlpha(look.table.darker(125), 0.18));
    for (double x = 0; x < width; x += 3)
        painter.fillRect(QRectF(x, back, 1, front - back), withAlpha(look.table.darker(118), 0.12));
    std::mt19937_64 engine(look.grainSeed);
    for (int fold = 0; fold < 5; ++fold) {
        const double x = width * (0.1 + 0.8 * uniform(engine));
        QLinearGradient shade(x - 60, 0, x + 60, 0);
        shade.setColorAt(0, withAlpha(Qt::black, 0));
        shade.setColorAt(0.45, withAlpha(Qt::black, 0.10));
        shade.setColorAt(0.55, withAlpha(Qt::white, 0.16));
        shade.setColorAt(1, withAlpha(Qt::white, 0));
        painter.fillRect(QRectF(x - 60, back, 120, front - back), shade);
    }
}

// Fibres of paper: very faint short strokes.
void paintPaper(QPainter& painter, const SceneLook& look, double width, double back, double front)
{
    std::mt19937_64 engine(look.grainSeed);
    for (int fibre = 0; fibre < 2500; ++fibre) {
        const QPointF at(width * uniform(engine), back + (front - back) * uniform(engine));
        painter.setPen(QPen(withAlpha(look.table.darker(130), 0.10), 1));
        painter.drawLine(at, at + QPointF(4 + 6 * uniform(engine), (uniform(engine) - 0.5) * 3));
    }
}

// A glass top: the wall mirrored in it and bright streaks of reflected light.
void paintGlass(QPainter& painter, const SceneLook& look, double width, double back, double front)
{
    QLinearGradient mirrored(0, back, 0, front);
    mirrored.setColorAt(0, withAlpha(look.wall, 0.75));
    mirrored.setColorAt(1, withAlpha(look.wall.darker(125), 0.35));
    painter.fillRect(QRectF(0, back, width, front - back), mirrored);
    painter.setPen(Qt::NoPen);
    for (int streak = 0; streak < 3; ++streak) {
        const double x = width * (0.18 + 0.28 * streak);
        const QPolygonF band { QPointF(x, back), QPointF(x + width * 0.06, back), QPointF(x - width * 0.02, front),
            QPointF(x - width * 0.10, front) };
        softPatch(painter, band, Qt::white, 0.45);
    }
}

void paintTable(QPainter& painter, const SceneLook& look, double width, double height)
{
    const double back = height * look.horizon;
    const double front = height * (look.setting == Setting::shelf ? 0.76 : 0.93);
    if (look.setting == Setting::shelf) {
        // Below the shelf the wall goes on, in the shelf's shadow.
        QLinearGradient below(0, front, 0, height);
        below.setColorAt(0, look.wall.darker(150));
        below.setColorAt(0.3, look.wall.darker(112));
        below.setColorAt(1, look.wall.darker(118));
        painter.fillRect(QRectF(0, front, width, height - front), below);
    }

    QLinearGradient top(0, back, 0, front);
    top.setColorAt(0, look.table.lighter(106));
    top.setColorAt(1, look.table.darker(116));
    painter.fillRect(QRectF(0, back, width, front - back), top);

    QLinearGradient across(look.lightFromLeft ? 0 : width, 0, look.lightFromLeft ? width : 0, 0);
    across.setColorAt(0, withAlpha(look.light, 0.35 * look.lightStrength));
    across.setColorAt(1, withAlpha(look.light, 0));
    painter.fillRect(QRectF(0, back, width, front - back), across);

    painter.save();
    painter.setClipRect(QRectF(0, back, width, front - back));
    switch (look.surface) {
    case Surface::unnamed:
        break;
    case Surface::wood:
        paintWood(painter, look, width, back, front);
        break;
    case Surface::marble:
        paintMarble(painter, look, width, back, front);
        break;
    case Surface::concrete:
        paintSpeckles(painter, look, width, back, front, 9000, 0.35);
        break;
    case Surface::stone:
        paintSpeckles(painter, look, width, back, front, 7000, 0.8);
        break;
    case Surface::linen:
        paintLinen(painter, look, width, back, front);
        break;
    case Surface::paper:
        paintPaper(painter, look, width, back, front);
        break;
    case Surface::glass:
        paintGlass(painter, look, width, back, front);
        break;
    }
    painter.restore();

    // A top of no named material has a faint grain of its own.
    if (look.surface == Surface::unnamed)
        paintStrands(painter, look, width, back, front, { 18, 6, 0.03, 135, 0.035, 0.05 });

    // The daylight falling on the table top through the same window.
    const double reach = look.lightFromLeft ? 1 : -1;
    const double startX = look.lightFromLeft ? width * 0.05 : width * 0.95;
    const QPolygonF patch { QPointF(startX, back + 4), QPointF(startX + reach * width * 0.34, back + 4),
        QPointF(startX + reach * width * 0.62, front - 6), QPointF(startX + reach * width * 0.12, front - 6) };
    painter.setPen(Qt::NoPen);
    softPatch(painter, patch, look.light, 0.35 * look.lightStrength);

    // A thin light line along the back edge, and the table's front edge in its own shade.
    painter.fillRect(QRectF(0, back, width, 2), withAlpha(look.light, 0.45));
    const double faceBottom = look.setting == Setting::shelf ? front + height * 0.035 : height;
    QLinearGradient face(0, front, 0, faceBottom);
    face.setColorAt(0, look.table.darker(135));
    face.setColorAt(1, look.table.darker(165));
    painter.fillRect(QRectF(0, front, width, faceBottom - front), face);
    painter.fillRect(QRectF(0, front, width, 1.5), withAlpha(Qt::white, 0.35));
}

// A seamless paper sweep: the backdrop curves forward into the floor with no edge, lit from the
// front.
void paintSweep(QPainter& painter, const SceneLook& look, double width, double height)
{
    QLinearGradient sweep(0, 0, 0, height);
    sweep.setColorAt(0, look.wall.darker(118));
    sweep.setColorAt(0.55, look.wall);
    sweep.setColorAt(0.8, look.wall.lighter(104));
    sweep.setColorAt(1, look.wall.darker(108));
    painter.fillRect(QRectF(0, 0, width, height), sweep);
    QRadialGradient spot(QPointF(width / 2, height * 0.62), width * 0.45);
    spot.setColorAt(0, withAlpha(look.light, 0.5 * look.lightStrength));
    spot.setColorAt(1, withAlpha(look.light, 0));
    painter.fillRect(QRectF(0, 0, width, height), spot);
    paintPaper(painter, look, width, 0, height);
}

// Evening: dimmer overall, a dusky violet above and the last warm light below.
void paintDusk(QPainter& painter, double width, double height)
{
    painter.fillRect(QRectF(0, 0, width, height), withAlpha(Qt::black, 0.22));
    QLinearGradient evening(0, 0, 0, height);
    evening.setColorAt(0, withAlpha(QColor(0x3b2f62), 0.35));
    evening.setColorAt(1, withAlpha(QColor(0xe08a3c), 0.16));
    painter.fillRect(QRectF(0, 0, width, height), evening);
}

void paintVignette(QPainter& painter, double width, double height)
{
    QRadialGradient vignette(QPointF(width / 2, height * 0.55), width * 0.75);
    vignette.setColorAt(0.55, withAlpha(Qt::black, 0));
    vignette.setColorAt(1, withAlpha(Qt::black, 0.16));
    painter.fillRect(QRectF(0, 0, width, height), vignette);
}

QByteArray digestOf(const QString& prompt)
{
    return QCryptographicHash::hash(prompt.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

QImage SceneGenerator::image(const QString& prompt)
{
    SceneLook scene = look(digestOf(prompt));
    applyWords(scene, prompt);
    if (scene.setting == Setting::shelf)
        scene.horizon = 0.62;
    QImage image(sceneWidth, sceneHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (scene.setting == Setting::studio && scene.surface == Surface::paper && scene.table == scene.wall) {
        paintSweep(painter, scene, sceneWidth, sceneHeight);
    } else {
        paintWall(painter, scene, sceneWidth, sceneHeight);
        paintTable(painter, scene, sceneWidth, sceneHeight);
    }
    if (scene.dusk)
        paintDusk(painter, sceneWidth, sceneHeight);
    paintVignette(painter, sceneWidth, sceneHeight);
    painter.end();
    return image;
}

QByteArray SceneGenerator::png(const QString& prompt)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image(prompt)))
        throw PhotoError::processing(QStringLiteral("Unable to create the scene: %1").arg(writer.errorString()));
    return bytes;
}

QString SceneGenerator::write(const QString& prompt)
{
    const QByteArray bytes = png(prompt);
    const QDir folder(AppTemporaryFolder::path());
    const QString scenes = folder.filePath(QStringLiteral("Scenes"));
    if (!folder.mkpath(QStringLiteral("Scenes")))
        throw PhotoError::processing(QStringLiteral("Unable to save the scene: cannot create %1").arg(scenes));
    const QString name = QStringLiteral("scene-%1.png").arg(QString::fromLatin1(digestOf(prompt).toHex().left(16)));
    const QString path = QDir(scenes).filePath(name);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PhotoError::processing(QStringLiteral("Unable to save the scene: %1").arg(file.errorString()));
    return path;
}

} // namespace corvia
