#include "HeifDecoder.h"

#include "HeifLibrary.h"
#include "HeifStructure.h"
#include "PhotoError.h"
#include "RowDownscaler.h"

#include <QColorSpace>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace corvia {

namespace {

struct ImageRelease {
    void operator()(heif_image* image) const { HeifLibrary::get().heif_image_release(image); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx* profile) const
    {
        HeifLibrary::get().heif_nclx_color_profile_free(profile);
    }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { HeifLibrary::get().heif_decoding_options_free(options); }
};

// The main brands libheif takes for its own (those it reads and those it knows but cannot), for
// telling HEIF files apart when it is missing. A plain "mif1" file is one it is unsure of, and so
// not taken.
bool namesHeifBrand(const char* brand)
{
    static constexpr std::array<const char*, 15> brands = { "heic", "heix", "hevc", "hevx", "heim", "heis", "hevm",
        "hevs", "msf1", "avif", "avis", "vvic", "vvis", "evbi", "evbs" };
    return std::any_of(
        brands.begin(), brands.end(), [&](const char* heif) { return std::memcmp(brand, heif, 4) == 0; });
}

void check(const heif_error& error)
{
    if (error.code != heif_error_Ok)
        throw PhotoError::unreadableImage();
}

// The colour space the file declares: an embedded ICC profile, or the two common coded
// descriptions (sRGB and Display P3 primaries with the sRGB curve). Anything else is treated
// as sRGB, which is what such files are nearly always meant as.
QColorSpace colorSpaceOf(const heif_image_handle* handle)
{
    const HeifLibrary& heif = HeifLibrary::get();
    switch (heif.heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        QByteArray profile(qsizetype(heif.heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
        if (profile.isEmpty()
            || heif.heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
            return {};
        return QColorSpace::fromIccProfile(profile);
    }
    case heif_color_profile_type_nclx: {
        // libheif hands the profile back even with an error (a colour-transfer value it does
        // not know, for one), so it is owned before the answer is looked at.
        heif_color_profile_nclx* rawNclx = nullptr;
        const heif_error error = heif.heif_image_handle_get_nclx_color_profile(handle, &rawNclx);
        const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(rawNclx);
        if (error.code != heif_error_Ok || !nclx)
            return {};
        if (nclx->transfer_characteristics == heif_transfer_characteristic_IEC_61966_2_1
            && nclx->color_primaries == heif_color_primaries_SMPTE_EG_432_1)
            return QColorSpace(QColorSpace::DisplayP3);
        return {};
    }
    default:
        return {};
    }
}

} // namespace

bool HeifDecoder::recognizes(const QByteArray& data)
{
    // libheif answers "no" for anything that does not begin with a file type box, so every other
    // photo is told apart without loading it.
    if (data.size() < 12 || std::memcmp(data.constData() + 4, "ftyp", 4) != 0)
        return false;
    // Without libheif, a file of one of its brands still counts as HEIF, so that opening it
    // reports the missing library rather than a damaged picture.
    const HeifLibrary* heif = HeifLibrary::loaded();
    if (!heif)
        return namesHeifBrand(data.constData() + 8);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    const int length = int(std::min<qsizetype>(data.size(), 1 << 16));
    const heif_filetype_result result = heif->heif_check_filetype(bytes, length);
    return result == heif_filetype_yes_supported || result == heif_filetype_yes_unsupported;
}

void HeifDecoder::ContextFree::operator()(heif_context* context) const
{
    HeifLibrary::get().heif_context_free(context);
}

void HeifDecoder::HandleRelease::operator()(heif_image_handle* handle) const
{
    HeifLibrary::get().heif_image_handle_release(handle);
}

HeifDecoder::HeifDecoder(const QByteArray& data)
    : m_data(data)
    , m_largestDeclared(HeifStructure::largestPicture(data))
    , m_context(HeifLibrary::get().heif_context_alloc())
{
    if (!m_context)
        throw PhotoError::unreadableImage();
    const HeifLibrary& heif = HeifLibrary::get();
    // libheif's own guard against absurd sizes, on top of the module's checks.
    heif.heif_context_set_maximum_image_size_limit(m_context.get(), 65535);
    check(heif.heif_context_read_from_memory_without_copy(
        m_context.get(), m_data.constData(), std::size_t(m_data.size()), nullptr));
    // Whatever libheif hands back is owned before its error is looked at.
    heif_image_handle* handle = nullptr;
    const heif_error found = heif.heif_context_get_primary_image_handle(m_context.get(), &handle);
    m_handle.reset(handle);
    check(found);
    if (!m_handle)
        throw PhotoError::unreadableImage();
}

HeifDecoder::~HeifDecoder() = default;

QSize HeifDecoder::size() const
{
    const HeifLibrary& heif = HeifLibrary::get();
    return { heif.heif_image_handle_get_width(m_handle.get()), heif.heif_image_handle_get_height(m_handle.get()) };
}

qint64 HeifDecoder::pixelCount() const
{
    const QSize stored = size();
    return std::max(qint64(stored.width()) * stored.height(), m_largestDeclared);
}

qint64 HeifDecoder::decodingBytes() const
{
    const HeifLibrary& heif = HeifLibrary::get();
    // The codec's planes (at worst full-resolution chroma, and alpha) at one or two bytes a
    // sample, and the 8-bit RGBA bitmap made from them.
    const int sampleBytes = heif.heif_image_handle_get_luma_bits_per_pixel(m_handle.get()) > 8 ? 2 : 1;
    return pixelCount() * (4 * sampleBytes + 4);
}

QImage HeifDecoder::decode(int maximumDimension) const
{
    const HeifLibrary& heif = HeifLibrary::get();
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif.heif_decoding_options_alloc());
    if (!options)
        throw PhotoError::unreadableImage();
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 1;
    // A truncated or damaged file is an error, not a picture with grey blocks.
    options->strict_decoding = 1;

    heif_image* rawImage = nullptr;
    const heif_error error = heif.heif_decode_image(
        m_handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get());
    const std::unique_ptr<heif_image, ImageRelease> decoded(rawImage);
    check(error);
    if (!decoded)
        throw PhotoError::unreadableImage();

    int stride = 0;
    const uint8_t* plane = heif.heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    const int width = heif.heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif.heif_image_get_height(decoded.get(), heif_channel_interleaved);
    if (!plane || width < 1 || height < 1 || stride < width * 4)
        throw PhotoError::unreadableImage();

    const QImage::Format format = heif.heif_image_handle_is_premultiplied_alpha(m_handle.get())
        ? QImage::Format_RGBA8888_Premultiplied
        : QImage::Format_RGBA8888;
    // libheif's buffer goes away with `decoded`: the result is a copy, shrunk on the way when
    // the picture is larger than asked for.
    const QImage inPlace(plane, width, height, stride, format);
    const QSize target = boundedSize(inPlace.size(), maximumDimension);
    QImage image = target == inPlace.size() ? inPlace.copy() : downscaled(inPlace, target);
    if (image.isNull())
        throw PhotoError::unreadableImage();
    image.setColorSpace(colorSpaceOf(m_handle.get()));
    return image;
}

} // namespace corvia
