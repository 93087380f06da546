// The drawing and decoding behind every photo card.
//
// checkerboards: one grid's worth of cards, 100 checkerboards of a card's size (220 × 165)
// painted into one window-sized image, as a repaint of the visible grid does. Reported per
// repaint of all 100.
//
// decode24MP/<size>: the thumbnail of a 24-megapixel camera JPEG (6000 × 4000) at the card's
// 480 and at 2048, the size the editor asks for. Runs off the GUI thread in the app; reported
// per decode.
//
// Run with QT_QPA_PLATFORM=offscreen.
#include "Checkerboard.h"
#include "ThumbnailDecoding.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace corvia;

namespace {

constexpr QSize cardSize(220, 165);

void checkerboards(benchmark::State& state)
{
    QImage target(QSize(cardSize.width() * 10, cardSize.height() * 10), QImage::Format_ARGB32_Premultiplied);
    const QPalette palette = QApplication::palette();
    for (auto _ : state) {
        QPainter painter(&target);
        for (int card = 0; card < 100; ++card) {
            const QPointF corner((card % 10) * cardSize.width(), (card / 10) * cardSize.height());
            Checkerboard::paint(painter, QRectF(corner, QSizeF(cardSize)), 16, palette);
        }
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

// A camera-sized photo with detail everywhere, so the JPEG is not trivially small.
const QByteArray& cameraJpeg()
{
    static const QByteArray data = [] {
        QImage image(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 6000, 4000);
        gradient.setColorAt(0, QColor(230, 210, 190));
        gradient.setColorAt(1, QColor(60, 80, 120));
        painter.fillRect(image.rect(), gradient);
        for (int i = 0; i < 400; ++i) {
            painter.setBrush(QColor::fromHsv((i * 37) % 360, 160, 200));
            painter.drawEllipse(QPointF((i * 733) % 6000, (i * 389) % 4000), 40 + i % 90, 30 + i % 70);
        }
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        return bytes;
    }();
    return data;
}

void decode24MP(benchmark::State& state)
{
    const QByteArray& data = cameraJpeg();
    const int size = int(state.range(0));
    for (auto _ : state) {
        std::optional<QImage> image = thumbnail(data, size);
        benchmark::DoNotOptimize(image);
    }
}

BENCHMARK(checkerboards)->Unit(benchmark::kMicrosecond);
BENCHMARK(decode24MP)->Arg(480)->Arg(2048)->Unit(benchmark::kMillisecond);

} // namespace
