#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>
#include <utility>
#include <vector>

namespace corvia {

// How a subject is placed on the canvas: the whole photo with its own background, or the
// cut-out cropped to its visible content.
enum class SubjectFraming { whole, cropped };

// Decoded subjects for rendering, so that dragging a slider in the editor does not decode the
// same image file again for every preview. It keeps the three most recently used images, each
// under the exact bytes it was decoded from, its framing and its decode limit. Not thread-safe:
// the processor reaches it only from its own serial queue.
class SubjectCache {
public:
    static constexpr int capacity = 3;

    // The decode limit of a preview of `maximumDimension` pixels: twice that, so the subject
    // stays sharp when the editor scales it up, but never more than a full decode.
    static int decodeLimit(int maximumDimension);

    // The subject in `data` decoded for rendering. Without a maximum dimension (a full-size
    // export) it is decoded at full size and the cache is left alone; with one it comes from
    // the cache or is decoded at decodeLimit() and remembered, the least recently used entry
    // giving way when more than `capacity` are held. A cropped subject is cut to its content
    // bounds (pixels with alpha of at least 9); should that copy fail, the uncropped image is
    // used. Decoding failures throw PhotoError::unreadableImage and leave the cache unchanged.
    QImage prepared(const QByteArray& data, SubjectFraming framing, std::optional<int> maximumDimension);

    int count() const { return int(m_entries.size()); }

private:
    struct Key {
        SubjectFraming framing;
        int limit;
        QByteArray data;
        bool operator==(const Key&) const = default;
    };

    static QImage decoded(const QByteArray& data, SubjectFraming framing, int limit);

    // Least recently used first.
    std::vector<std::pair<Key, QImage>> m_entries;
};

} // namespace corvia
