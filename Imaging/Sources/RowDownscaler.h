#pragma once

#include <QImage>
#include <QSize>

#include <functional>
#include <vector>

namespace corvia {

// Shrinks a picture while it is being read, one source row at a time, so a decoder that hands
// out rows never needs the full-size bitmap: memory is one row in and the result out. Every
// result pixel is the area-weighted mean of the source pixels it covers, taken over colour
// premultiplied by alpha so that transparent pixels lend no colour to their neighbours.
class RowDownscaler {
public:
    // `target` is no larger than `source` on either side and not empty. A deep scaler keeps 16
    // bits per channel, for sources with more than 8.
    RowDownscaler(QSize source, QSize target, bool deep);

    // The next source row, top to bottom: an image one pixel high and `source` wide, in any
    // format (an indexed row carries its colour table). Its pixels are read, not kept.
    void add(const QImage& row);

    // The result once every source row was added, in Format_RGBA8888_Premultiplied or, when
    // deep, Format_RGBA64_Premultiplied. Throws PhotoError::unreadableImage when rows are
    // missing or the result cannot be allocated.
    QImage finished();

    // The memory a scaler from `source` to `target` holds: its tables, a row handed to it and
    // its converted copy, and the result.
    static qint64 workingBytes(QSize source, QSize target, bool deep);

    // `source` shrunk to `target` on all cores, each core making its own band of result rows,
    // from 8-bit rows of straight colour that are all at hand at once: `rowAt(y)` is source row
    // y, `channels` (3 for RGB, opaque, or 4 for RGBA) bytes a pixel. The result is exactly what
    // adding the same rows one by one gives, in Format_RGBA8888_Premultiplied. Throws
    // PhotoError::unreadableImage when `target` is empty or larger than `source`, or the result
    // cannot be allocated.
    static QImage shrunk(QSize source, QSize target, int channels, const std::function<const uchar*(int)>& rowAt);

    // A reader of source rows for one band of result rows: `(first, last)` are the source rows
    // the band reads, and the reader it answers is asked for them in order, top to bottom.
    using BandRows = std::function<std::function<const uchar*(int)>(int first, int last)>;

    // The same from a source stored in bands of `sourceBand` rows that are best read whole and
    // in order, such as a file's independently compressed bands: the result rows are split into
    // a few bands a core, each beginning where a source band begins (its first result row takes
    // nothing from the source band before), and each asks `bandRows` for its reader on the core
    // that makes it. A band then reads the start of the next source band at most.
    static QImage shrunk(QSize source, QSize target, int channels, int sourceBand, const BandRows& bandRows);

private:
    // Where one source pixel (or row) lands: all of `weight` on `index`, the rest of it, when
    // it straddles a border, on index + 1. Weights are fractions of a target pixel, so the
    // weights landing on one target pixel add up to 1.
    struct Tap {
        int index;
        float weight;
        float spill;
    };
    static std::vector<Tap> taps(int source, int target);

    // Both shrinks; `sourceBand` 0 splits the result rows evenly by the work.
    static QImage shrunkInBands(QSize source, QSize target, int channels, const BandRows& bandRows, int sourceBand);

    // The floats [begin, end) of a reduced row that clear pixels did not leave at zero.
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    // One source row of `width` pixels reduced to the target width in `reduced` (which holds
    // one spare pixel), colour premultiplied; 3-channel rows are opaque. `reduced` is zero but
    // for `previous`, the span the row before it left; answers this row's.
    template <typename Sample, int channels>
    static Span reduceRow(
        const Sample* pixels, int width, const Tap* columns, std::vector<float>& reduced, Span previous);
    // The reduced row's share of the two target rows it lands on. Only its span is added: zeros
    // would leave every sum as it is (all sums are positive or +0), and so would a spill of zero.
    static void accumulate(const Tap& tap, const std::vector<float>& reduced, Span span, std::vector<float>& current,
        std::vector<float>& next);
    void flushRow();

    QSize m_source;
    QSize m_target;
    bool m_deep;
    std::vector<Tap> m_columns;
    std::vector<Tap> m_rows;
    // The current source row reduced to the target width, and the two target rows it may
    // land on.
    std::vector<float> m_reduced;
    Span m_span;
    std::vector<float> m_current;
    std::vector<float> m_next;
    int m_sourceRow = 0;
    int m_targetRow = 0;
    QImage m_result;
};

// The size at most `maximumDimension` on its longer side with the aspect ratio of `size`;
// sizes already within it stay as they are.
QSize boundedSize(QSize size, int maximumDimension);

// `image` shrunk to `target` without a second full-size bitmap on the way: by Qt's smooth
// scaling where that works on the image's format as it is, else through a RowDownscaler
// reading the rows in place. Returns `image` itself when it has the target size already.
QImage downscaled(const QImage& image, QSize target);

} // namespace corvia
