/*
 * Lists the attachment media types with their content types and file extensions, and tells from a
 * file's first bytes which type it holds. Each table entry carries a signature, either a plain
 * byte prefix or rules for ISO base media files. Those rules check the brands of a leading "ftyp"
 * box or accept certain leading box types. inspect reads up to headBytes from the start of a file
 * in one positioned read, and matches tests those bytes against one entry's signature.
 */
#include "FeedbackMedia.h"

#include "FeedbackSourceFile.h"
#include "SkerrowFeedback.h"

#include <cerrno>
#include <unistd.h>

namespace SkerrowKit {

namespace {

// Each text supplies exactly four bytes, so a code such as "qt  " keeps its trailing spaces.
std::vector<QByteArray> codes(std::initializer_list<const char*> texts)
{
    std::vector<QByteArray> result;
    for (const char* text : texts)
        result.emplace_back(text, 4);
    return result;
}

// Reads four bytes big-endian: 00 00 00 18 gives 24. The caller must make sure offset plus 4 lies
// within bytes.
std::uint32_t bigEndian32(QByteArrayView bytes, qsizetype offset)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
    return std::uint32_t(data[0]) << 24 | std::uint32_t(data[1]) << 16 | std::uint32_t(data[2]) << 8
        | std::uint32_t(data[3]);
}

// The brands a leading "ftyp" box names: the major brand, then the compatible brands that lie
// wholly inside both the box and the bytes read. The minor version between them is skipped. A
// box size below 16 (0 and 1 mean "to the end" and "64-bit size") gives none.
std::vector<QByteArrayView> headBrands(QByteArrayView head)
{
    std::vector<QByteArrayView> brands;
    // At least 12 bytes are needed for the size, the type and the major brand. The box type itself
    // is checked by matches, not here.
    if (head.size() <= 11)
        return brands;
    const std::uint32_t boxSize = bigEndian32(head, 0);
    if (boxSize < 16)
        return brands;
    // Brands are read up to whichever ends first, the box or the head. A 24-byte box gives the
    // major brand at offset 8 and compatible brands at 16 and 20.
    const qsizetype limit = std::min<qsizetype>(head.size(), qsizetype(boxSize));
    brands.push_back(head.sliced(8, 4));
    for (qsizetype offset = 16; offset + 4 <= limit; offset += 4)
        brands.push_back(head.sliced(offset, 4));
    return brands;
}

bool contains(const std::vector<QByteArray>& codes, QByteArrayView code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

const std::vector<FeedbackMedia>& FeedbackMedia::all()
{
    static const std::vector<FeedbackMedia> table {
        { QStringLiteral("image/png"), QStringLiteral("png"), Magic { QByteArray("\x89PNG\r\n\x1a\n", 8) } },
        { QStringLiteral("image/jpeg"), QStringLiteral("jpg"), Magic { QByteArray("\xff\xd8\xff", 3) } },
        { QStringLiteral("image/heic"), QStringLiteral("heic"),
            IsoBaseMedia { codes({ "heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs" }), {} } },
        { QStringLiteral("video/quicktime"), QStringLiteral("mov"),
            IsoBaseMedia { codes({ "qt  " }), codes({ "moov", "wide", "mdat", "free", "skip" }) } },
        { QStringLiteral("video/mp4"), QStringLiteral("mp4"),
            IsoBaseMedia {
                codes({ "isom", "iso2", "iso3", "iso4", "iso5", "iso6", "iso7", "iso8", "iso9", "mp41", "mp42", "mp71",
                    "avc1", "M4V ", "M4VH", "M4VP", "dash", "f4v ", "mmp4", "MSNV", "XAVC" }),
                {} } },
    };
    return table;
}

// Uses an exact, case-sensitive comparison and returns null when no entry matches. The pointer
// refers into the static table.
const FeedbackMedia* FeedbackMedia::find(const QString& contentType)
{
    for (const FeedbackMedia& media : all())
        if (media.contentType == contentType)
            return &media;
    return nullptr;
}

FeedbackMedia::Inspection FeedbackMedia::inspect(const QUrl& file)
{
    const FeedbackSourceFile source(file);
    // The buffer starts at headBytes and is cut to the count actually read.
    Inspection result { source.size(), QByteArray(headBytes, Qt::Uninitialized) };
    // One positioned read: a short count is a short file, not a reason to try again.
    ssize_t count = -1;
    // The read is retried only when a signal interrupts it.
    do
        count = ::pread(source.descriptor(), result.head.data(), size_t(headBytes), 0);
    while (count < 0 && errno == EINTR);
    if (count < 0)
        throw SkerrowFeedback::Problem(SkerrowFeedback::Problem::unreadableAttachment);
    result.head.truncate(count);
    return result;
}

bool FeedbackMedia::matches(QByteArrayView head) const
{
    // A Magic signature matches when the head starts with its bytes.
    if (const auto* magic = std::get_if<Magic>(&signature))
        return head.startsWith(magic->bytes);
    const auto& iso = std::get<IsoBaseMedia>(signature);
    // At least eight bytes are needed to reach the box type at offset 4.
    if (head.size() <= 7)
        return false;
    const QByteArrayView boxType = head.sliced(4, 4);
    // When the first box is not "ftyp", only a listed leading box type matches. An empty list
    // matches nothing.
    if (boxType != QByteArrayView("ftyp"))
        return contains(iso.leadingAtoms, boxType);
    for (QByteArrayView brand : headBrands(head))
        if (contains(iso.brands, brand))
            return true;
    return false;
}

} // namespace SkerrowKit
