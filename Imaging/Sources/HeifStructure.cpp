#include "HeifStructure.h"

#include "PhotoError.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace corvia {

namespace {

using Bytes = std::span<const std::uint8_t>;

[[noreturn]] void malformed()
{
    throw PhotoError::unreadableImage();
}

constexpr std::uint32_t fourcc(const char (&name)[5])
{
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16
        | std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

// Big-endian fields read front to back; reading past the end means the data is cut short.
class Cursor {
public:
    explicit Cursor(Bytes bytes)
        : m_bytes(bytes)
    {
    }

    bool atEnd() const { return m_position >= m_bytes.size(); }
    std::size_t position() const { return m_position; }

    // An unsigned field of `size` bytes, 0 to 8; a field of size 0 reads as 0.
    std::uint64_t read(std::size_t size)
    {
        if (size > 8)
            malformed();
        std::uint64_t value = 0;
        for (const std::uint8_t byte : take(size))
            value = value << 8 | byte;
        return value;
    }

    Bytes take(std::size_t count)
    {
        if (count > m_bytes.size() - m_position)
            malformed();
        const Bytes taken = m_bytes.subspan(m_position, count);
        m_position += count;
        return taken;
    }

    Bytes rest() { return take(m_bytes.size() - m_position); }

private:
    Bytes m_bytes;
    std::size_t m_position = 0;
};

struct Box {
    std::uint32_t type;
    Bytes payload;
};

enum class Trailing { refused, ignored };

// The boxes that fill `bytes`, one after another. Whatever follows the last whole box is
// refused, or ignored as libheif ignores it after the file's top-level boxes.
std::vector<Box> boxes(Bytes bytes, Trailing trailing = Trailing::refused)
{
    std::vector<Box> found;
    std::size_t start = 0;
    while (start < bytes.size()) {
        Cursor cursor(bytes.subspan(start));
        std::uint64_t size = 0;
        std::uint32_t type = 0;
        std::size_t header = 0;
        try {
            size = cursor.read(4);
            type = std::uint32_t(cursor.read(4));
            if (size == 1)
                size = cursor.read(8);
            else if (size == 0)
                size = bytes.size() - start; // the box runs to the end
            header = cursor.position();
            if (size < header || size > bytes.size() - start)
                malformed();
        } catch (const PhotoError&) {
            if (trailing == Trailing::ignored)
                break;
            throw;
        }
        found.push_back({ type, bytes.subspan(start + header, std::size_t(size) - header) });
        start += std::size_t(size);
    }
    return found;
}

// A full box's version and flags, and what follows them.
struct FullBox {
    int version;
    std::uint32_t flags;
    Cursor body;
};

FullBox fullBox(Bytes payload)
{
    Cursor cursor(payload);
    const auto version = int(cursor.read(1));
    const auto flags = std::uint32_t(cursor.read(3));
    return { version, flags, Cursor(cursor.rest()) };
}

// A reader of single bits and Exp-Golomb codes, as HEVC parameter sets are written.
class BitReader {
public:
    explicit BitReader(const std::vector<std::uint8_t>& bytes)
        : m_bytes(bytes)
    {
    }

    std::uint32_t bits(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_position >= m_bytes.size() * 8)
                malformed();
            value = value << 1 | ((m_bytes[m_position / 8] >> (7 - m_position % 8)) & 1u);
            ++m_position;
        }
        return value;
    }

    void skip(int count)
    {
        for (; count > 24; count -= 24)
            bits(24);
        bits(count);
    }

    std::uint64_t exponentialGolomb()
    {
        int zeros = 0;
        while (bits(1) == 0) {
            if (++zeros > 31)
                malformed();
        }
        return (std::uint64_t(1) << zeros) - 1 + bits(zeros);
    }

private:
    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_position = 0;
};

// Pixels of a picture of `width` × `height`, held below overflow for any sizes a file gives.
qint64 area(std::uint64_t width, std::uint64_t height)
{
    constexpr std::uint64_t side = std::uint64_t(1) << 31;
    return width >= side || height >= side ? qint64(1) << 62 : qint64(width * height);
}

constexpr int sequenceParameterSet = 33;

// The picture size of an HEVC sequence parameter set (a NAL unit with its two-byte header),
// in pixels.
qint64 sequencePicture(Bytes unit)
{
    // The payload without its emulation-prevention bytes: a 3 after two zero bytes.
    std::vector<std::uint8_t> payload;
    payload.reserve(unit.size());
    int zeros = 0;
    for (const std::uint8_t byte : unit.size() > 2 ? unit.subspan(2) : Bytes {}) {
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        payload.push_back(byte);
    }

    BitReader reader(payload);
    reader.skip(4); // the video parameter set it belongs to
    const int subLayers = int(reader.bits(3));
    reader.skip(1);
    // The profile, tier and level: 88 bits of general profile, the general level, then what
    // each sub-layer says it has.
    reader.skip(88 + 8);
    std::vector<std::pair<bool, bool>> present;
    for (int i = 0; i < subLayers; ++i) {
        const bool profile = reader.bits(1);
        const bool level = reader.bits(1);
        present.emplace_back(profile, level);
    }
    if (subLayers > 0)
        reader.skip(2 * (8 - subLayers));
    for (const auto& [profile, level] : present)
        reader.skip((profile ? 88 : 0) + (level ? 8 : 0));
    reader.exponentialGolomb(); // its own identifier
    if (reader.exponentialGolomb() == 3) // chroma format 4:4:4, then a flag
        reader.skip(1);
    return area(reader.exponentialGolomb(), reader.exponentialGolomb());
}

// The largest picture among the sequence parameter sets of a configuration box, and the size
// of the length field in front of each NAL unit of the items it configures.
struct Configuration {
    qint64 largest = 0;
    std::size_t lengthSize = 4;
};

Configuration configuration(Bytes hvcC)
{
    Cursor cursor(hvcC);
    cursor.take(21);
    Configuration result;
    result.lengthSize = (cursor.read(1) & 3) + 1;
    const auto arrays = int(cursor.read(1));
    for (int a = 0; a < arrays; ++a) {
        const int type = int(cursor.read(1) & 0x3F);
        const auto units = int(cursor.read(2));
        for (int u = 0; u < units; ++u) {
            const Bytes unit = cursor.take(std::size_t(cursor.read(2)));
            if (type == sequenceParameterSet)
                result.largest = std::max(result.largest, sequencePicture(unit));
        }
    }
    return result;
}

// The largest picture among the sequence parameter sets inside a coded item's data.
qint64 largestInCodedData(Bytes data, std::size_t lengthSize)
{
    qint64 largest = 0;
    Cursor cursor(data);
    while (!cursor.atEnd()) {
        const Bytes unit = cursor.take(std::size_t(cursor.read(lengthSize)));
        if (!unit.empty() && ((unit[0] >> 1) & 0x3F) == sequenceParameterSet)
            largest = std::max(largest, sequencePicture(unit));
    }
    return largest;
}

// The canvas of a grid or overlay item, from its data, in pixels.
qint64 derivedCanvas(std::uint32_t type, Bytes data)
{
    Cursor cursor(data);
    cursor.read(1); // version
    const bool wide = cursor.read(1) & 1;
    cursor.take(type == fourcc("grid") ? 2 : 8); // rows and columns, or the fill colour
    const std::uint64_t width = cursor.read(wide ? 4 : 2);
    return area(width, cursor.read(wide ? 4 : 2));
}

struct Extent {
    std::uint64_t offset;
    std::uint64_t length;
};

struct Location {
    int method = 0; // 0: offsets into the file, 1: into the item data box
    std::vector<Extent> extents;
};

std::map<std::uint32_t, Location> locations(Bytes iloc)
{
    FullBox box = fullBox(iloc);
    Cursor& cursor = box.body;
    const auto sizes = cursor.read(2);
    const std::size_t offsetSize = (sizes >> 12) & 0xF;
    const std::size_t lengthSize = (sizes >> 8) & 0xF;
    const std::size_t baseOffsetSize = (sizes >> 4) & 0xF;
    const std::size_t indexSize = box.version >= 1 ? sizes & 0xF : 0;
    const std::uint64_t count = cursor.read(box.version < 2 ? 2 : 4);
    std::map<std::uint32_t, Location> found;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto id = std::uint32_t(cursor.read(box.version < 2 ? 2 : 4));
        Location location;
        if (box.version >= 1)
            location.method = int(cursor.read(2) & 0xF);
        cursor.read(2); // data reference
        const std::uint64_t base = cursor.read(baseOffsetSize);
        const auto extents = cursor.read(2);
        for (std::uint64_t e = 0; e < extents; ++e) {
            cursor.read(indexSize);
            const std::uint64_t offset = cursor.read(offsetSize);
            location.extents.push_back({ base + offset, cursor.read(lengthSize) });
        }
        found[id] = location;
    }
    return found;
}

// An item's data, from the file or the item data box, joined into `storage` when it comes in
// several pieces. Items built from other items' data have none of their own here.
Bytes itemData(const Location& location, Bytes file, Bytes idat, std::vector<std::uint8_t>& storage)
{
    if (location.method > 1)
        return {};
    const Bytes source = location.method == 0 ? file : idat;
    std::vector<Bytes> pieces;
    for (const Extent& extent : location.extents) {
        if (extent.offset > source.size())
            malformed();
        // A length of zero takes the rest of the source.
        const std::uint64_t length = extent.length == 0 ? source.size() - extent.offset : extent.length;
        if (length > source.size() - extent.offset)
            malformed();
        pieces.push_back(source.subspan(std::size_t(extent.offset), std::size_t(length)));
    }
    if (pieces.size() == 1)
        return pieces.front();
    for (const Bytes piece : pieces)
        storage.insert(storage.end(), piece.begin(), piece.end());
    return storage;
}

} // namespace

qint64 HeifStructure::largestPicture(const QByteArray& data)
{
    const Bytes file(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()));
    const auto topLevel = boxes(file, Trailing::ignored);
    const auto meta
        = std::find_if(topLevel.begin(), topLevel.end(), [](const Box& box) { return box.type == fourcc("meta"); });
    if (meta == topLevel.end())
        return 0;

    std::map<std::uint32_t, std::uint32_t> itemTypes;
    std::map<std::uint32_t, Location> itemLocations;
    std::map<std::uint32_t, std::vector<std::size_t>> itemProperties; // indexes into `properties`
    std::vector<Box> properties;
    Bytes idat;
    for (const Box& box : boxes(fullBox(meta->payload).body.rest())) {
        if (box.type == fourcc("iinf")) {
            FullBox list = fullBox(box.payload);
            list.body.read(list.version == 0 ? 2 : 4); // the entry count; the entries follow
            for (const Box& entry : boxes(list.body.rest())) {
                FullBox info = fullBox(entry.payload);
                if (entry.type != fourcc("infe") || info.version < 2)
                    continue;
                const auto id = std::uint32_t(info.body.read(info.version == 2 ? 2 : 4));
                info.body.read(2); // protection
                itemTypes[id] = std::uint32_t(info.body.read(4));
            }
        } else if (box.type == fourcc("iloc")) {
            itemLocations = locations(box.payload);
        } else if (box.type == fourcc("idat")) {
            idat = box.payload;
        } else if (box.type == fourcc("iprp")) {
            for (const Box& part : boxes(box.payload)) {
                if (part.type == fourcc("ipco")) {
                    properties = boxes(part.payload);
                } else if (part.type == fourcc("ipma")) {
                    FullBox associations = fullBox(part.payload);
                    const std::uint64_t count = associations.body.read(4);
                    for (std::uint64_t i = 0; i < count; ++i) {
                        const auto id = std::uint32_t(associations.body.read(associations.version < 1 ? 2 : 4));
                        const auto links = int(associations.body.read(1));
                        for (int l = 0; l < links; ++l) {
                            const bool wide = associations.flags & 1;
                            const auto value = associations.body.read(wide ? 2 : 1);
                            const std::size_t index = value & (wide ? 0x7FFF : 0x7F);
                            if (index > 0)
                                itemProperties[id].push_back(index - 1);
                        }
                    }
                }
            }
        }
    }

    qint64 largest = 0;
    std::map<std::size_t, Configuration> configurations;
    for (std::size_t i = 0; i < properties.size(); ++i) {
        if (properties[i].type == fourcc("hvcC")) {
            configurations[i] = configuration(properties[i].payload);
            largest = std::max(largest, configurations[i].largest);
        }
    }
    for (const auto& [id, type] : itemTypes) {
        const auto location = itemLocations.find(id);
        if (location == itemLocations.end())
            continue;
        std::vector<std::uint8_t> storage;
        const Bytes data = itemData(location->second, file, idat, storage);
        if (type == fourcc("grid") || type == fourcc("iovl")) {
            largest = std::max(largest, derivedCanvas(type, data));
        } else if (type == fourcc("hvc1")) {
            std::size_t lengthSize = 4;
            for (const std::size_t index : itemProperties[id]) {
                if (configurations.contains(index))
                    lengthSize = configurations[index].lengthSize;
            }
            largest = std::max(largest, largestInCodedData(data, lengthSize));
        }
    }
    return largest;
}

} // namespace corvia
