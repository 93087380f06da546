#include "CanvasPainting.h"

#include "ImageMatrix.h"
#include "PhotoError.h"
#include "PixelLoops.h"
#include "RasterImage.h"
#include "WorkingSize.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QStringList>
#include <QThreadPool>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace corvia {

namespace {

PhotoError captionUnavailable(const QString& why)
{
    return PhotoError::processing(QStringLiteral("Unable to draw the caption: %1").arg(why));
}

// The font file's family name, registered with Qt's font database on first use.
QString captionFamily()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw captionUnavailable(QStringLiteral("text can only be drawn while the application is running."));
    // A throwing initialiser leaves the static unset, so a later caption tries again.
    static const QString family = [] {
        const QString file = QString::fromUtf8(CanvasPainting::captionFontFile);
        const int id = QFontDatabase::addApplicationFont(file);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            throw captionUnavailable(QStringLiteral("the font file %1 is missing or unreadable.").arg(file));
        return families.first();
    }();
    return family;
}

// `picture` in the module's pixel format, reduced by area averaging to the whole pixels
// `target` spans when it would shrink by more than that: bilinear sampling alone would skip
// source pixels when shrinking by more than half.
QImage reducedFor(const QImage& picture, const QRectF& target)
{
    const QSize reducedSize(int(std::ceil(target.width())), int(std::ceil(target.height())));
    const QImage source = picture.convertToFormat(RasterImage::pixelFormat);
    if (reducedSize.width() >= picture.width() || reducedSize.height() >= picture.height())
        return source;
    QImage reduced(reducedSize, RasterImage::pixelFormat);
    reduced.setColorSpace(picture.colorSpace());
    cv::Mat to = matrixOf(reduced);
    cv::resize(matrixOf(source), to, to.size(), 0, 0, cv::INTER_AREA);
    return reduced;
}

// Where the pixels of one axis of the result sample the source: the two neighbouring source
// pixels and the weight of the second, in 1/2048ths. Pixel centres map onto pixel centres,
// and samples past the source's edge repeat its edge pixels.
struct Taps {
    int first;
    int second;
    int weight;
};

constexpr int tapBits = 11;
constexpr int tapOne = 1 << tapBits;

std::vector<Taps> tapsOf(int count, double origin, double extent, int sourceCount)
{
    std::vector<Taps> taps(std::size_t(std::max(0, count)));
    const double toSource = sourceCount / extent;
    for (int i = 0; i < count; ++i) {
        const double position = (i + 0.5 - origin) * toSource - 0.5;
        const double floor = std::floor(position);
        const int first = int(floor);
        taps[std::size_t(i)] = { std::clamp(first, 0, sourceCount - 1), std::clamp(first + 1, 0, sourceCount - 1),
            int(std::lround((position - floor) * tapOne)) };
    }
    return taps;
}

// The horizontal pass of one source row: for each result column, the two neighbouring pixels
// mixed by their weight, kept in 1/2048ths.
void blendRow(const std::uint8_t* row, const std::vector<Taps>& across, const cv::Range& columns, int* sums)
{
    for (int x = columns.start; x < columns.end; ++x, sums += 4) {
        const Taps& tap = across[std::size_t(x)];
        const std::uint8_t* a = row + tap.first * 4;
        const std::uint8_t* b = row + tap.second * 4;
        for (int c = 0; c < 4; ++c)
            sums[c] = a[c] * (tapOne - tap.weight) + b[c] * tap.weight;
    }
}

// Bilinear samples of `source` (premultiplied RGBA) mapped onto `target`, drawn over the
// pixels of `canvas` in [columns) × [rows). Each sum is kept whole until the end and rounded
// once: dropping the fractions instead darkens every sample by up to two levels.
void drawBilinear(
    const cv::Mat& source, const QRectF& target, cv::Mat& canvas, const cv::Range& columns, const cv::Range& rows)
{
    const std::vector<Taps> across = tapsOf(columns.end, target.x(), target.width(), source.cols);
    const std::vector<Taps> down = tapsOf(rows.end, target.y(), target.height(), source.rows);
    const std::size_t rowLength = std::size_t(columns.size()) * 4;
    forEachRowBand(rows.size(), canvas.step, [&](int begin, int end) {
        // The horizontal passes of the last two source rows: neighbouring result rows mostly
        // share them.
        std::vector<int> buffers[2] = { std::vector<int>(rowLength), std::vector<int>(rowLength) };
        int buffered[2] = { -1, -1 };
        std::vector<std::uint8_t> samples(rowLength);
        const auto blended = [&](int sourceRow, int keep) -> const int* {
            for (int slot = 0; slot < 2; ++slot)
                if (buffered[slot] == sourceRow)
                    return buffers[slot].data();
            const int slot = buffered[0] == keep ? 1 : 0;
            blendRow(source.ptr<std::uint8_t>(sourceRow), across, columns, buffers[slot].data());
            buffered[slot] = sourceRow;
            return buffers[slot].data();
        };
        constexpr int half = 1 << (2 * tapBits - 1);
        for (int y = rows.start + begin; y < rows.start + end; ++y) {
            const Taps& tap = down[std::size_t(y)];
            const int* upper = blended(tap.first, tap.second);
            const int* lower = blended(tap.second, tap.first);
            const int upperWeight = tapOne - tap.weight;
            const int lowerWeight = tap.weight;
            for (std::size_t i = 0; i < rowLength; ++i)
                samples[i] = std::uint8_t((upper[i] * upperWeight + lower[i] * lowerWeight + half) >> (2 * tapBits));
            std::uint8_t* pixel = canvas.ptr<std::uint8_t>(y) + columns.start * 4;
            // Most backgrounds are opaque, and an opaque row simply replaces what is there.
            bool opaque = true;
            for (std::size_t i = 3; i < rowLength; i += 4)
                opaque &= samples[i] == 255;
            if (opaque) {
                std::copy_n(samples.data(), rowLength, pixel);
                continue;
            }
            // Premultiplied "over": the canvas shows through as far as the sample is
            // transparent.
            for (std::size_t i = 0; i < rowLength; i += 4) {
                const int clear = 255 - samples[i + 3];
                for (std::size_t c = 0; c < 4; ++c)
                    pixel[i + c] = std::uint8_t(samples[i + c] + (pixel[i + c] * clear + 127) / 255);
            }
        }
    });
}

} // namespace

std::optional<QColor> CanvasPainting::fillColor(PhotoBackground background)
{
    switch (background) {
    case PhotoBackground::original:
    case PhotoBackground::white:
        return QColor::fromRgbF(1, 1, 1);
    case PhotoBackground::lilac:
        return QColor::fromRgbF(0.933f, 0.922f, 0.957f);
    case PhotoBackground::peach:
        return QColor::fromRgbF(0.961f, 0.898f, 0.851f);
    case PhotoBackground::charcoal:
        return QColor::fromRgbF(0.16f, 0.16f, 0.18f);
    case PhotoBackground::transparent:
    case PhotoBackground::image:
        break;
    }
    return std::nullopt;
}

void CanvasPainting::prepareCaptionFontAside()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Registered on the pool; the application's end waits for it (post routines run before Qt
    // takes its font database down), so the registration never outlives the font system.
    static std::once_flag once;
    static std::shared_future<void> registered;
    std::call_once(once, [] {
        auto task = std::make_shared<std::packaged_task<void()>>([] {
            try {
                captionFamily();
            } catch (const PhotoError&) {
                // The caption itself tries again and reports the failure where it is drawn.
            }
        });
        registered = task->get_future().share();
        qAddPostRoutine([] { registered.wait(); });
        QThreadPool::globalInstance()->start([task] { (*task)(); });
    });
}

QFont CanvasPainting::captionFont(int pixelSize)
{
    QFont font(captionFamily());
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void CanvasPainting::drawCaption(QPainter& painter, const CanvasGeometry& geometry, const EditRecipe& recipe)
{
    if (recipe.caption.isEmpty())
        return;
    // The line is laid out at a fixed reference size and the painter scales it to the caption's
    // size, which may be fractional; unhinted advances scale linearly, so the measured width is
    // exact at any size.
    constexpr int referenceSize = 256;
    const QFont font = captionFont(referenceSize);
    const double size = geometry.size().width() * recipe.captionSize;
    const double toSize = size / double(referenceSize);
    const double lineWidth = QFontMetricsF(font, painter.device()).horizontalAdvance(recipe.caption) * toSize;
    const double fit = geometry.captionFit(lineWidth);

    painter.save();
    painter.translate(geometry.captionOrigin(lineWidth, fit, recipe.captionPosition));
    painter.scale(fit * toSize, fit * toSize);
    painter.setFont(font);
    painter.setPen(recipe.captionIsLight ? QColor::fromRgbF(1, 1, 1) : QColor::fromRgbF(0.1f, 0.1f, 0.1f));
    painter.drawText(QPointF(0, 0), recipe.caption);
    painter.restore();
}

void CanvasPainting::drawLogo(
    QPainter& painter, const CanvasGeometry& geometry, const QByteArray& logoData, const EditRecipe& recipe)
{
    const QImage logo = RasterImage::decode(logoData, maximumWorkingDimension);
    drawPicture(painter, logo, geometry.logoRect(logo.size(), recipe.logoSize, recipe.logoPosition));
}

void CanvasPainting::drawPicture(QPainter& painter, const QImage& picture, const QRectF& target)
{
    if (picture.isNull() || target.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, reducedFor(picture, target));
    painter.restore();
}

void CanvasPainting::drawFill(QImage& canvas, const QImage& picture, const QRectF& target)
{
    if (picture.isNull() || target.isEmpty())
        return;
    // QPainter's smooth scaling drops the fractions of its weighted sums, which leaves a
    // picture it enlarges almost a level darker on average; the samples are made here instead,
    // straight into the canvas.
    Q_ASSERT(canvas.format() == RasterImage::pixelFormat);
    const QImage source = reducedFor(picture, target);
    // The pixels whose centres lie inside the target.
    const cv::Range columns(std::clamp(int(std::ceil(target.left() - 0.5)), 0, canvas.width()),
        std::clamp(int(std::ceil(target.right() - 0.5)), 0, canvas.width()));
    const cv::Range rows(std::clamp(int(std::ceil(target.top() - 0.5)), 0, canvas.height()),
        std::clamp(int(std::ceil(target.bottom() - 0.5)), 0, canvas.height()));
    if (columns.empty() || rows.empty())
        return;
    cv::Mat pixels = matrixOf(canvas);
    drawBilinear(matrixOf(source), target, pixels, columns, rows);
}

} // namespace corvia
