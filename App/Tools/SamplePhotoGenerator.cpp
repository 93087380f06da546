// Draws the application's two sample product photos, a sneaker and a mug, each on a plain
// studio backdrop, and writes them as PNG files into the folder given on the command line.
// The build runs it and packs its output into the application's resources, so the samples are
// our own drawings and no image file is kept in the source tree. Usage:
//   SamplePhotoGenerator <output folder>
// Only raster painting is used (no fonts), so it needs no display and no QGuiApplication.
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

constexpr QSize photoSize { 1200, 900 };

// A seamless backdrop: one colour, a little lighter towards the top, as under a softbox.
void paintBackdrop(QPainter& painter, const QColor& colour)
{
    QLinearGradient light(0, 0, 0, photoSize.height());
    light.setColorAt(0, colour.lighter(104));
    light.setColorAt(1, colour.darker(103));
    painter.fillRect(QRect(QPoint(0, 0), photoSize), light);
}

// The soft contact shadow under a product standing on the backdrop.
void paintShadow(QPainter& painter, const QRectF& footprint)
{
    QRadialGradient shadow(footprint.center(), footprint.width() / 2);
    shadow.setColorAt(0, QColor(0, 0, 0, 70));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.save();
    painter.translate(footprint.center());
    painter.scale(1, footprint.height() / footprint.width());
    painter.translate(-footprint.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(footprint.center(), footprint.width() / 2, footprint.width() / 2);
    painter.restore();
}

// A photo of one product standing on a backdrop of `colour`, its shadow over `footprint`.
QImage studioPhoto(const QColor& colour, const QRectF& footprint, void (*product)(QPainter&))
{
    QImage image(photoSize, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackdrop(painter, colour);
    paintShadow(painter, footprint);
    product(painter);
    painter.end();
    return image;
}

void paintSneaker(QPainter& painter)
{
    // The sole: a long rounded slab, rising at the toe.
    QPainterPath sole;
    sole.moveTo(260, 560);
    sole.cubicTo(250, 620, 300, 640, 380, 640);
    sole.lineTo(900, 640);
    sole.cubicTo(990, 640, 1000, 590, 975, 550);
    sole.closeSubpath();
    painter.setPen(QPen(QColor(190, 188, 184), 3));
    painter.setBrush(QColor(246, 245, 241));
    painter.drawPath(sole);

    // The upper: heel at the left, a low collar, the toe cap at the right.
    QPainterPath upper;
    upper.moveTo(270, 565);
    upper.cubicTo(250, 470, 280, 360, 330, 330);
    upper.cubicTo(380, 300, 450, 330, 500, 360);
    upper.cubicTo(560, 395, 640, 400, 700, 420);
    upper.cubicTo(820, 455, 950, 480, 975, 555);
    upper.closeSubpath();
    QLinearGradient cloth(0, 320, 0, 570);
    cloth.setColorAt(0, QColor(214, 74, 58));
    cloth.setColorAt(1, QColor(168, 46, 38));
    painter.setPen(QPen(QColor(120, 34, 28), 3));
    painter.setBrush(cloth);
    painter.drawPath(upper);

    // A side panel in white leather.
    QPainterPath panel;
    panel.moveTo(420, 560);
    panel.cubicTo(520, 470, 700, 470, 880, 520);
    panel.cubicTo(860, 545, 800, 560, 760, 562);
    panel.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 248, 244, 235));
    painter.drawPath(panel);

    // Laces across the tongue.
    painter.setPen(QPen(QColor(250, 250, 250), 9, Qt::SolidLine, Qt::RoundCap));
    for (int lace = 0; lace < 5; ++lace) {
        const qreal x = 520 + lace * 42;
        painter.drawLine(QPointF(x, 372 + lace * 10), QPointF(x + 36, 402 + lace * 10));
    }
    // The collar's padding.
    painter.setPen(QPen(QColor(70, 30, 26), 12, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(300, 318, 200, 90), 20 * 16, 140 * 16);
}

void paintMug(QPainter& painter)
{
    const QRectF body(420, 290, 320, 400);
    // The handle first, so the body covers its ends.
    painter.setPen(QPen(QColor(34, 86, 140), 42, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(660, 370, 180, 220), -80 * 16, 160 * 16);

    // A glazed cylinder: shading across it, an ellipse for the rim and one for the base.
    QLinearGradient glaze(body.left(), 0, body.right(), 0);
    glaze.setColorAt(0, QColor(30, 74, 122));
    glaze.setColorAt(0.3, QColor(66, 128, 190));
    glaze.setColorAt(0.45, QColor(120, 170, 220));
    glaze.setColorAt(1, QColor(26, 64, 108));
    QPainterPath cylinder;
    cylinder.moveTo(body.left(), body.top() + 30);
    cylinder.lineTo(body.left(), body.bottom() - 30);
    cylinder.arcTo(QRectF(body.left(), body.bottom() - 60, body.width(), 60), 180, 180);
    cylinder.lineTo(body.right(), body.top() + 30);
    cylinder.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(glaze);
    painter.drawPath(cylinder);

    painter.setBrush(QColor(236, 240, 244));
    painter.setPen(QPen(QColor(40, 90, 146), 6));
    painter.drawEllipse(QRectF(body.left(), body.top(), body.width(), 60));
    // Coffee inside, seen over the rim.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(92, 58, 36));
    painter.drawEllipse(QRectF(body.left() + 22, body.top() + 12, body.width() - 44, 38));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const struct {
        const char* file;
        QImage image;
    } samples[] = {
        { "SampleSneaker.png", studioPhoto(QColor(226, 222, 215), QRectF(230, 600, 760, 70), paintSneaker) },
        { "SampleMug.png", studioPhoto(QColor(205, 216, 226), QRectF(400, 660, 440, 60), paintMug) },
    };
    for (const auto& sample : samples) {
        if (!sample.image.save(folder.filePath(QString::fromLatin1(sample.file)), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", sample.file);
            return 1;
        }
    }
    return 0;
}
