#include "RowDownscaler.h"

#include "PhotoError.h"
#include "PixelLoops.h"

#include <QColorSpace>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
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

// Alpha over 255 for every 8-bit alpha, worked out when compiling.
constexpr std::array<float, 256> byteCoverage = [] {
    std::array<float, 256> coverage {};
    for (std::size_t alpha = 0; alpha < coverage.size(); ++alpha)
        coverage[alpha] = float(alpha) / 255.0f;
    return coverage;
}();

// The weights of one target pixel add up to 1, so the sums are already means. Rounding keeps
// colour at or below alpha, as premultiplied pixels need: the same weights built both sums,
// and rounding is monotonic.
template <typename Sample> void storeRounded(const std::vector<float>& sums, Sample* out)
{
    constexpr float maximum = float(std::numeric_limits<Sample>::max());
    // Written for the vectoriser: the bounds as min and max, and the length read once (the
    // output may alias anything, so the vector's size would be read again every step).
    const float* in = sums.data();
    const std::size_t count = sums.size();
    for (std::size_t i = 0; i < count; ++i)
        out[i] = Sample(int(std::min(std::max(in[i] + 0.5f, 0.0f), maximum)));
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

template <typename Sample, int channels>
RowDownscaler::Span RowDownscaler::reduceRow(
    const Sample* pixels, int width, const Tap* columns, std::vector<float>& reduced, Span previous)
{
    // Every pixel adds its spill to the next target pixel, zero when it has none; the sums hold
    // one spare pixel for the last column's. A clear pixel adds nothing but zeros, which leave
    // every sum as it is, so it is skipped: cut-outs are mostly clear, and so the row's span
    // runs from its first pixel that is not to its last.
    std::fill(reduced.begin() + std::ptrdiff_t(previous.begin), reduced.begin() + std::ptrdiff_t(previous.end), 0.0f);
    float* sums = reduced.data();
    int first = width;
    int last = -1;
    const auto spanOf = [&] {
        return first > last ? Span {}
                            : Span { std::size_t(columns[first].index) * 4, std::size_t(columns[last].index) * 4 + 8 };
    };
#if defined(__SSE2__)
    // 8-bit pixels with the four channels side by side: each lane does exactly the arithmetic
    // of the loop below, in the same order, so the sums are the same to the last bit.
    if constexpr (sizeof(Sample) == 1) {
        const __m128i zero = _mm_setzero_si128();
        for (int x = 0; x < width; ++x) {
            // Rows without alpha are opaque: the alpha byte stays 255.
            std::uint32_t bytes = 0xFF000000u;
            std::memcpy(&bytes, pixels + std::size_t(x) * channels, channels);
            const std::uint32_t alpha = bytes >> 24;
            if (alpha == 0)
                continue;
            first = std::min(first, x);
            last = x;
            const __m128 values
                = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(bytes)), zero), zero));
            const float coverage = byteCoverage[alpha];
            const __m128 premultiplied = _mm_mul_ps(values, _mm_setr_ps(coverage, coverage, coverage, 1.0f));
            float* into = sums + std::size_t(columns[x].index) * 4;
            _mm_storeu_ps(
                into, _mm_add_ps(_mm_loadu_ps(into), _mm_mul_ps(_mm_set1_ps(columns[x].weight), premultiplied)));
            _mm_storeu_ps(
                into + 4, _mm_add_ps(_mm_loadu_ps(into + 4), _mm_mul_ps(_mm_set1_ps(columns[x].spill), premultiplied)));
        }
        return spanOf();
    }
#endif
    constexpr float maximum = float(std::numeric_limits<Sample>::max());
    for (int x = 0; x < width; ++x) {
        const Sample* pixel = pixels + std::size_t(x) * channels;
        if (channels == 4 && pixel[channels - 1] == 0)
            continue;
        first = std::min(first, x);
        last = x;
        const float alpha = channels == 4 ? float(pixel[channels - 1]) : maximum;
        // Alpha over its maximum; for 8-bit samples the same quotient, looked up.
        const float coverage = channels != 4 ? 1.0f
            : sizeof(Sample) == 1            ? byteCoverage[std::size_t(pixel[channels - 1])]
                                             : alpha / maximum;
        const float premultiplied[4] = { pixel[0] * coverage, pixel[1] * coverage, pixel[2] * coverage, alpha };
        float* into = sums + std::size_t(columns[x].index) * 4;
        const float weight = columns[x].weight;
        const float spill = columns[x].spill;
        for (int c = 0; c < 4; ++c) {
            into[c] += weight * premultiplied[c];
            into[4 + c] += spill * premultiplied[c];
        }
    }
    return spanOf();
}

void RowDownscaler::accumulate(
    const Tap& tap, const std::vector<float>& reduced, Span span, std::vector<float>& current, std::vector<float>& next)
{
    const std::size_t end = std::min(span.end, current.size());
    for (std::size_t i = span.begin; i < end; ++i)
        current[i] += tap.weight * reduced[i];
    if (tap.spill != 0.0f)
        for (std::size_t i = span.begin; i < end; ++i)
            next[i] += tap.spill * reduced[i];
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
        m_span = reduceRow<std::uint16_t, 4>(reinterpret_cast<const std::uint16_t*>(working.constScanLine(0)),
            m_source.width(), m_columns.data(), m_reduced, m_span);
    else
        m_span = reduceRow<std::uint8_t, 4>(
            working.constScanLine(0), m_source.width(), m_columns.data(), m_reduced, m_span);

    const Tap& tap = m_rows[std::size_t(m_sourceRow++)];
    while (m_targetRow < tap.index)
        flushRow();
    accumulate(tap, m_reduced, m_span, m_current, m_next);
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

QImage RowDownscaler::shrunk(QSize source, QSize target, int channels, const std::function<const uchar*(int)>& rowAt)
{
    return shrunkInBands(
        source, target, channels, [&](int, int) { return rowAt; }, 0);
}

QImage RowDownscaler::shrunk(QSize source, QSize target, int channels, int sourceBand, const BandRows& bandRows)
{
    if (sourceBand < 1)
        throw PhotoError::unreadableImage();
    return shrunkInBands(source, target, channels, bandRows, sourceBand);
}

QImage RowDownscaler::shrunkInBands(QSize source, QSize target, int channels, const BandRows& bandRows, int sourceBand)
{
    if (target.isEmpty() || target.width() > source.width() || target.height() > source.height()
        || (channels != 3 && channels != 4))
        throw PhotoError::unreadableImage();
    QImage result(target, resultFormat(false));
    if (result.isNull())
        throw PhotoError::unreadableImage();
    const std::vector<Tap> columns = taps(source.width(), target.width());
    const std::vector<Tap> rows = taps(source.height(), target.height());
    uchar* const bits = result.bits();
    const qsizetype stride = result.bytesPerLine();
    const std::size_t rowFloats = std::size_t(target.width()) * 4;

    // A band of target rows [first, end) reads the source rows landing on it in order, as one
    // scaler would, from the row straddling its upper border on: each target row starts from
    // zero, takes that row's spill first and then the rows inside it, so every sum, and so
    // every pixel, is the same as when one scaler reads the whole picture.
    const auto band = [&](int first, int end) {
        auto from = std::partition_point(rows.begin(), rows.end(), [&](const Tap& tap) { return tap.index < first; });
        if (from != rows.begin() && std::prev(from)->spill > 0.0f)
            --from;
        const auto to = std::partition_point(from, rows.end(), [&](const Tap& tap) { return tap.index < end; });
        const std::function<const uchar*(int)> rowAt = bandRows(int(from - rows.begin()), int(to - rows.begin()) - 1);
        std::vector<float> reduced(rowFloats + 4);
        Span span;
        std::vector<float> current(rowFloats, 0.0f);
        std::vector<float> next(rowFloats, 0.0f);
        // Starts one row above the band when a row straddles its upper border; that row's sums
        // are not stored.
        int targetRow = from == to ? first : std::min(from->index, first);
        const auto advance = [&] {
            if (targetRow >= first)
                storeRounded(current, bits + targetRow * stride);
            ++targetRow;
            std::swap(current, next);
            std::fill(next.begin(), next.end(), 0.0f);
        };
        for (auto tap = from; tap != to; ++tap) {
            const uchar* row = rowAt(int(tap - rows.begin()));
            span = channels == 4 ? reduceRow<std::uint8_t, 4>(row, source.width(), columns.data(), reduced, span)
                                 : reduceRow<std::uint8_t, 3>(row, source.width(), columns.data(), reduced, span);
            while (targetRow < tap->index)
                advance();
            accumulate(*tap, reduced, span, current, next);
        }
        while (targetRow < end)
            advance();
    };
    if (sourceBand == 0) {
        // The work is the source's, so the rows are split by the source bytes each takes. A
        // band reads again the one source row straddling its upper border, so bands are a few
        // per core rather than single rows.
        const std::size_t sourceBytesPerRow = std::size_t(source.width()) * std::size_t(channels)
            * std::size_t(source.height()) / std::size_t(target.height());
        forEachRowBand(target.height(), sourceBytesPerRow, band, 4.0 * cv::getNumThreads());
        return result;
    }

    // Bands of result rows that begin where a source band begins: the first result row none of
    // whose source rows lies in the band before. A few source bands a core, as evenly as they go.
    const int sourceBands = (source.height() + sourceBand - 1) / sourceBand;
    const int bands = std::clamp(4 * cv::getNumThreads(), 1, sourceBands);
    std::vector<int> starts { 0 };
    for (int b = 1; b < bands; ++b) {
        const int row = int(qint64(b) * sourceBands / bands) * sourceBand;
        const Tap& before = rows[std::size_t(row - 1)];
        const int start = before.index + (before.spill > 0.0f ? 2 : 1);
        if (start > starts.back() && start < target.height())
            starts.push_back(start);
    }
    starts.push_back(target.height());
    cv::parallel_for_(
        cv::Range(0, int(starts.size()) - 1),
        [&](const cv::Range& range) {
            for (int b = range.start; b < range.end; ++b)
                band(starts[std::size_t(b)], starts[std::size_t(b) + 1]);
        },
        double(starts.size() - 1));
    return result;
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
