#include "GifStructure.h"

#include "PhotoError.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace corvia {

namespace {

// Reads the file front to back; running past its end means it was cut short.
class Reader {
public:
    explicit Reader(const QByteArray& data)
        : m_bytes(reinterpret_cast<const std::uint8_t*>(data.constData()))
        , m_size(data.size())
    {
    }

    std::uint8_t byte()
    {
        need(1);
        return m_bytes[m_position++];
    }

    int littleEndian16()
    {
        need(2);
        const int value = m_bytes[m_position] | (m_bytes[m_position + 1] << 8);
        m_position += 2;
        return value;
    }

    const std::uint8_t* take(qsizetype count)
    {
        need(count);
        const std::uint8_t* start = m_bytes + m_position;
        m_position += count;
        return start;
    }

    void skipColorTable(std::uint8_t flags)
    {
        if (flags & 0x80)
            take(3 * (qsizetype(2) << (flags & 0x07)));
    }

    // Data sub-blocks: a length byte and that many bytes, until a length of zero.
    void skipSubBlocks()
    {
        while (const std::uint8_t length = byte())
            take(length);
    }

private:
    void need(qsizetype count) const
    {
        if (count > m_size - m_position)
            throw PhotoError::unreadableImage();
    }

    const std::uint8_t* m_bytes;
    qsizetype m_size;
    qsizetype m_position = 0;
};

// Walks the LZW codes of a frame's data and counts the pixels they expand to, without
// producing them: a dictionary entry's length is all the count needs. Throws on a code the
// dictionary does not hold yet, which a damaged stream soon produces. Codes after the end
// code or past `wanted` pixels are not looked at, but their sub-blocks must still end.
qint64 countPixels(Reader& reader, int minimumCodeSize, qint64 wanted)
{
    constexpr int maximumCodes = 4096;
    const int clear = 1 << minimumCodeSize;
    const int end = clear + 1;
    std::array<std::uint16_t, maximumCodes> lengths {};
    std::fill_n(lengths.begin(), clear, std::uint16_t(1));
    int codeSize = minimumCodeSize + 1;
    int next = clear + 2;
    int previous = -1;
    bool ended = false;
    qint64 pixels = 0;

    const auto onCode = [&](int code) {
        if (ended || pixels >= wanted)
            return;
        if (code == clear) {
            codeSize = minimumCodeSize + 1;
            next = clear + 2;
            previous = -1;
            return;
        }
        if (code == end) {
            ended = true;
            return;
        }
        if (previous < 0) {
            if (code > clear)
                throw PhotoError::unreadableImage(); // nothing but a colour can follow a clear
            pixels += 1;
            previous = code;
            return;
        }
        if (code > next)
            throw PhotoError::unreadableImage();
        // A code equal to `next` names the entry it is about to define: the previous string
        // and its own first colour.
        const int length = code < next ? lengths[std::size_t(code)] : lengths[std::size_t(previous)] + 1;
        if (next < maximumCodes) {
            lengths[std::size_t(next)] = std::uint16_t(lengths[std::size_t(previous)] + 1);
            ++next;
            if (next == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }
        pixels += length;
        previous = code;
    };

    // The codes run on across sub-blocks, least significant bit first.
    std::uint32_t bits = 0;
    int bitCount = 0;
    while (const std::uint8_t length = reader.byte()) {
        const std::uint8_t* block = reader.take(length);
        for (int i = 0; i < length; ++i) {
            bits |= std::uint32_t(block[i]) << bitCount;
            bitCount += 8;
            while (bitCount >= codeSize) {
                const int code = int(bits & ((1u << codeSize) - 1));
                bits >>= codeSize;
                bitCount -= codeSize;
                onCode(code);
            }
        }
    }
    return pixels;
}

} // namespace

bool GifStructure::recognizes(const QByteArray& data)
{
    return data.startsWith("GIF87a") || data.startsWith("GIF89a");
}

GifStructure GifStructure::checked(const QByteArray& data)
{
    if (!recognizes(data))
        throw PhotoError::unreadableImage();
    Reader reader(data);
    reader.take(6);
    const int width = reader.littleEndian16();
    const int height = reader.littleEndian16();
    const std::uint8_t screenFlags = reader.byte();
    reader.take(2); // background colour and aspect ratio
    reader.skipColorTable(screenFlags);
    const bool globalColors = screenFlags & 0x80;

    for (;;) {
        const std::uint8_t introducer = reader.byte();
        if (introducer == 0x21) { // extension: a label, then sub-blocks
            reader.byte();
            reader.skipSubBlocks();
            continue;
        }
        if (introducer != 0x2C) // the trailer before any picture, or garbage
            throw PhotoError::unreadableImage();

        const int left = reader.littleEndian16();
        const int top = reader.littleEndian16();
        const int frameWidth = reader.littleEndian16();
        const int frameHeight = reader.littleEndian16();
        const std::uint8_t frameFlags = reader.byte();
        reader.skipColorTable(frameFlags);
        const QRect frame(left, top, frameWidth, frameHeight);
        const QRect declared(0, 0, width, height);
        if (frame.isEmpty() || (!globalColors && !(frameFlags & 0x80)))
            throw PhotoError::unreadableImage();
        if (!declared.isEmpty() && !declared.intersects(frame))
            throw PhotoError::unreadableImage();

        const int minimumCodeSize = reader.byte();
        if (minimumCodeSize < 1 || minimumCodeSize > 8)
            throw PhotoError::unreadableImage();
        const qint64 wanted = qint64(frameWidth) * frameHeight;
        if (countPixels(reader, minimumCodeSize, wanted) < wanted)
            throw PhotoError::unreadableImage();
        return { declared.united(frame).size(), frame };
    }
}

} // namespace corvia
