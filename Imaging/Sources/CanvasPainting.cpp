#include "CanvasPainting.h"

#include "PhotoError.h"
#include "RasterImage.h"
#include "WorkingSize.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QStringList>

#include <opencv2/imgproc.hpp>

#include <cmath>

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

void CanvasPainting::drawLogo(QPainter& painter, const CanvasGeometry& geometry, const QByteArray& logoData,
                              const EditRecipe& recipe)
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
    const QSize reducedSize(int(std::ceil(target.width())), int(std::ceil(target.height())));
    if (reducedSize.width() < picture.width() && reducedSize.height() < picture.height()) {
        // Bilinear drawing alone would skip source pixels when shrinking by more than half.
        QImage reduced(reducedSize, RasterImage::pixelFormat);
        reduced.setColorSpace(picture.colorSpace());
        const QImage source = picture.convertToFormat(RasterImage::pixelFormat);
        const cv::Mat from(source.height(), source.width(), CV_8UC4, const_cast<uchar*>(source.constBits()),
                           std::size_t(source.bytesPerLine()));
        cv::Mat to(reduced.height(), reduced.width(), CV_8UC4, reduced.bits(), std::size_t(reduced.bytesPerLine()));
        cv::resize(from, to, to.size(), 0, 0, cv::INTER_AREA);
        painter.drawImage(target, reduced);
    } else {
        painter.drawImage(target, picture);
    }
    painter.restore();
}

} // namespace corvia
