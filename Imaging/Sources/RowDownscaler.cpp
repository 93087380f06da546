#include "RowDownscaler.h"

#include "PhotoError.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace corvia {

namespace {

// Rows are read with straight alpha and premultiplied here: Qt 6.4 converts 16-bit rows to
// premultiplied form wrongly (it multiplies alpha by itself as well).
QImage::Format rowFormat(bool deep)
{
    return deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888;
}

QImage::Format resultFormat(bool deep)
{
    return deep ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA8888_Premultiplied;
}

// The weights of one target pixel add up to 1, so the sums are already means. Rounding keeps
// colour at or below alpha, as premultiplied pixels need: the same weights built both sums,
// and rounding is monotonic.
template <typename Sample> void storeRounded(const std::vector<float>& sums, Sample* out)
{
    constexpr float maximum = float(std::numeric_limits<Sample>::max());
    for (std::size_t i = 0; i < sums.size(); ++i)
        out[i] = Sample(std::clamp(sums[i] + 0.5f, 0.0f, maximum));
}

} // namespace

RowDownscaler::RowDownscaler(QSize source, QSize target, bool deep)
    : m_source(source)
    , m_target(target)
    , m_deep(deep)
{
    if (target.isEmpty() || target.width() > source.width() || target.height() > source.height())
        throw PhotoError::unreadableImage();
    m_columns = taps(source.width(), target.width());
    m_rows = taps(source.height(), target.height());
    const std::size_t rowFloats = std::size_t(target.width()) * 4;
    m_reduced.resize(rowFloats + 4);
    m_current.assign(rowFloats, 0.0f);
    m_next.assign(rowFloats, 0.0f);
    m_result = QImage(target, resultFormat(deep));
    if (m_result.isNull())
        throw PhotoError::unreadableImage();
}

qint64 RowDownscaler::workingBytes(QSize source, QSize target, bool deep)
{
    const qint64 taps = (qint64(source.width()) + source.height()) * qint64(sizeof(Tap));
    // A row as handed in and converted, at most 8 bytes a pixel each, and three rows of sums.
    const qint64 rows = qint64(source.width()) * 8 * 2 + qint64(target.width()) * 4 * qint64(sizeof(float)) * 3;
    const qint64 result = qint64(target.width()) * target.height() * (deep ? 8 : 4);
    return taps + rows + result;
}

std::vector<RowDownscaler::Tap> RowDownscaler::taps(int source, int target)
{
    // Source pixel i covers [i, i + 1); on the target's scale that is [i × f, (i + 1) × f).
    // With f ≤ 1 it touches at most two target pixels.
    const double factor = double(target) / source;
    std::vector<Tap> result(static_cast<std::size_t>(source));
    for (int i = 0; i < source; ++i) {
        const double left = i * factor;
        const double right = (i + 1) * factor;
        const int index = std::min(int(left), target - 1);
        const double border = index + 1;
        if (right <= border || index + 1 >= target)
            result[std::size_t(i)] = { index, float(right - left), 0.0f };
        else
            result[std::size_t(i)] = { index, float(border - left), float(right - border) };
    }
    return result;
}

template <typename Sample> void RowDownscaler::reduceRow(const Sample* pixels)
{
    // Branch-free: every pixel adds its spill to the next target pixel, zero when it has none;
    // the sums hold one spare pixel for the last column's.
    std::fill(m_reduced.begin(), m_reduced.end(), 0.0f);
    float* reduced = m_reduced.data();
    const Tap* columns = m_columns.data();
    const int width = m_source.width();
    constexpr float maximum = float(std::numeric_limits<Sample>::max());
    for (int x = 0; x < width; ++x) {
        const Sample* pixel = pixels + std::size_t(x) * 4;
        const float alpha = float(pixel[3]);
        const float coverage = alpha / maximum;
        const float premultiplied[4] = { pixel[0] * coverage, pixel[1] * coverage, pixel[2] * coverage, alpha };
        float* into = reduced + std::size_t(columns[x].index) * 4;
        const float weight = columns[x].weight;
        const float spill = columns[x].spill;
        for (int c = 0; c < 4; ++c) {
            into[c] += weight * premultiplied[c];
            into[4 + c] += spill * premultiplied[c];
        }
    }
}

void RowDownscaler::add(const QImage& row)
{
    if (m_sourceRow >= m_source.height() || row.width() != m_source.width() || row.height() != 1)
        throw PhotoError::unreadableImage();
    const QImage::Format format = rowFormat(m_deep);
    const QImage working = row.format() == format ? row : row.convertToFormat(format);
    if (working.isNull())
        throw PhotoError::unreadableImage();
    if (m_deep)
        reduceRow(reinterpret_cast<const std::uint16_t*>(working.constScanLine(0)));
    else
        reduceRow(working.constScanLine(0));

    const Tap& tap = m_rows[std::size_t(m_sourceRow++)];
    while (m_targetRow < tap.index)
        flushRow();
    for (std::size_t i = 0; i < m_current.size(); ++i) {
        m_current[i] += tap.weight * m_reduced[i];
        m_next[i] += tap.spill * m_reduced[i];
    }
}

void RowDownscaler::flushRow()
{
    if (m_deep)
        storeRounded(m_current, reinterpret_cast<std::uint16_t*>(m_result.scanLine(m_targetRow)));
    else
        storeRounded(m_current, m_result.scanLine(m_targetRow));
    ++m_targetRow;
    std::swap(m_current, m_next);
    std::fill(m_next.begin(), m_next.end(), 0.0f);
}

QImage RowDownscaler::finished()
{
    if (m_sourceRow != m_source.height())
        throw PhotoError::unreadableImage();
    while (m_targetRow < m_target.height())
        flushRow();
    // Moved out, so that tagging the result does not copy it away from a second owner.
    return std::move(m_result);
}

QSize boundedSize(QSize size, int maximumDimension)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= maximumDimension)
        return size;
    const double scale = double(maximumDimension) / longer;
    const auto scaled
        = [&](int side) { return side == longer ? maximumDimension : std::max(1, int(std::lround(side * scale))); };
    return { scaled(size.width()), scaled(size.height()) };
}

namespace {

// The formats Qt's smooth scaling works on as they are; it converts any other to one of these
// first, which for a large picture is a second full-size bitmap.
bool qtScalesInPlace(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied:
        return true;
    default:
        return false;
    }
}

} // namespace

QImage downscaled(const QImage& image, QSize target)
{
    if (image.size() == target)
        return image;
    // Qt's scaling spreads over threads and is some three times faster, so it does what it can
    // do without a converted copy (camera JPEGs, for one).
    if (qtScalesInPlace(image.format())) {
        QImage scaled = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (scaled.isNull())
            throw PhotoError::unreadableImage();
        return scaled;
    }
    RowDownscaler scaler(image.size(), target, image.depth() > 32);
    const QList<QRgb> colors = image.colorTable();
    for (int y = 0; y < image.height(); ++y) {
        // A view of the row in place; constScanLine does not copy.
        QImage row(image.constScanLine(y), image.width(), 1, image.bytesPerLine(), image.format());
        if (!colors.isEmpty())
            row.setColorTable(colors);
        scaler.add(row);
    }
    QImage result = scaler.finished();
    result.setColorSpace(image.colorSpace());
    return result;
}

} // namespace corvia
