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

// Everything about a scene that the prompt decides, read from its digest.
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

void paintWall(QPainter& painter, const SceneLook& look, double width, double height)
{
    const double edge = height * look.horizon;
    QLinearGradient wall(0, 0, 0, edge);
    wall.setColorAt(0, look.wall.darker(114));
    wall.setColorAt(1, look.wall);
    painter.fillRect(QRectF(0, 0, width, edge), wall);

    const double lightX = look.lightFromLeft ? width * 0.12 : width * 0.88;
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
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            const double x = left + column * (paneWidth + gap) + row * slant * 0.5;
            const double y = top + row * (paneHeight + gap);
            const QPolygonF pane { QPointF(x, y), QPointF(x + paneWidth, y),
                QPointF(x + paneWidth + slant * 0.5, y + paneHeight), QPointF(x + slant * 0.5, y + paneHeight) };
            softPatch(painter, pane, look.light, 0.55 * look.lightStrength);
        }
    }

    // The soft shadow where the wall meets the table.
    QLinearGradient contact(0, edge - height * 0.06, 0, edge);
    contact.setColorAt(0, withAlpha(Qt::black, 0));
    contact.setColorAt(1, withAlpha(Qt::black, 0.14));
    painter.fillRect(QRectF(0, edge - height * 0.06, width, height * 0.06), contact);
}

void paintTable(QPainter& painter, const SceneLook& look, double width, double height)
{
    const double back = height * look.horizon;
    const double front = height * 0.93;

    QLinearGradient top(0, back, 0, front);
    top.setColorAt(0, look.table.lighter(106));
    top.setColorAt(1, look.table.darker(116));
    painter.fillRect(QRectF(0, back, width, front - back), top);

    QLinearGradient across(look.lightFromLeft ? 0 : width, 0, look.lightFromLeft ? width : 0, 0);
    across.setColorAt(0, withAlpha(look.light, 0.35 * look.lightStrength));
    across.setColorAt(1, withAlpha(look.light, 0));
    painter.fillRect(QRectF(0, back, width, front - back), across);

    // Grain or veins, closer together toward the back, as a flat top seen at an angle shows them.
    std::mt19937_64 engine(look.grainSeed);
    painter.setBrush(Qt::NoBrush);
    constexpr int strands = 18;
    for (int strand = 0; strand < strands; ++strand) {
        const double depth = std::pow((strand + uniform(engine)) / strands, 1.6);
        const double y = back + 6 + (front - back - 12) * depth;
        const double wave = (front - back) * 0.03 * (0.3 + depth);
        QPainterPath path(QPointF(-20, y));
        path.cubicTo(QPointF(width * 0.3, y + wave * (uniform(engine) - 0.5) * 2),
            QPointF(width * 0.7, y + wave * (uniform(engine) - 0.5) * 2),
            QPointF(width + 20, y + wave * (uniform(engine) - 0.5)));
        painter.setPen(QPen(withAlpha(look.table.darker(135), 0.035 + 0.05 * uniform(engine)), 1 + 2.5 * depth));
        painter.drawPath(path);
    }

    // The daylight falling on the table top through the same window.
    const double reach = look.lightFromLeft ? 1 : -1;
    const double startX = look.lightFromLeft ? width * 0.05 : width * 0.95;
    const QPolygonF patch { QPointF(startX, back + 4), QPointF(startX + reach * width * 0.34, back + 4),
        QPointF(startX + reach * width * 0.62, front - 6), QPointF(startX + reach * width * 0.12, front - 6) };
    painter.setPen(Qt::NoPen);
    softPatch(painter, patch, look.light, 0.35 * look.lightStrength);

    // A thin light line along the back edge, and the table's front edge in its own shade.
    painter.fillRect(QRectF(0, back, width, 2), withAlpha(look.light, 0.45));
    QLinearGradient face(0, front, 0, height);
    face.setColorAt(0, look.table.darker(135));
    face.setColorAt(1, look.table.darker(165));
    painter.fillRect(QRectF(0, front, width, height - front), face);
    painter.fillRect(QRectF(0, front, width, 1.5), withAlpha(Qt::white, 0.35));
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
    const SceneLook scene = look(digestOf(prompt));
    QImage image(sceneWidth, sceneHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintWall(painter, scene, sceneWidth, sceneHeight);
    paintTable(painter, scene, sceneWidth, sceneHeight);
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
