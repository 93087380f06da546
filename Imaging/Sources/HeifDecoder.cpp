#include "HeifDecoder.h"

#include "HeifStructure.h"
#include "PhotoError.h"
#include "RowDownscaler.h"

#include <QColorSpace>

#include <libheif/heif.h>

#include <algorithm>
#include <memory>

namespace corvia {

namespace {

struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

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
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        QByteArray profile(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
        if (profile.isEmpty() || heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
            return {};
        return QColorSpace::fromIccProfile(profile);
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx* nclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx)
            return {};
        const bool srgbCurve = nclx->transfer_characteristics == heif_transfer_characteristic_IEC_61966_2_1;
        const auto primaries = nclx->color_primaries;
        heif_nclx_color_profile_free(nclx);
        if (srgbCurve && primaries == heif_color_primaries_SMPTE_EG_432_1)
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
    if (data.size() < 12)
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    const int length = int(std::min<qsizetype>(data.size(), 1 << 16));
    const heif_filetype_result result = heif_check_filetype(bytes, length);
    return result == heif_filetype_yes_supported || result == heif_filetype_yes_unsupported;
}

void HeifDecoder::ContextFree::operator()(heif_context* context) const
{
    heif_context_free(context);
}

void HeifDecoder::HandleRelease::operator()(heif_image_handle* handle) const
{
    heif_image_handle_release(handle);
}

HeifDecoder::HeifDecoder(const QByteArray& data)
    : m_data(data)
    , m_largestDeclared(HeifStructure::largestPicture(data))
    , m_context(heif_context_alloc())
{
    if (!m_context)
        throw PhotoError::unreadableImage();
    // libheif's own guard against absurd sizes, on top of the module's checks.
    heif_context_set_maximum_image_size_limit(m_context.get(), 65535);
    check(heif_context_read_from_memory_without_copy(
        m_context.get(), m_data.constData(), std::size_t(m_data.size()), nullptr));
    heif_image_handle* handle = nullptr;
    check(heif_context_get_primary_image_handle(m_context.get(), &handle));
    m_handle.reset(handle);
}

HeifDecoder::~HeifDecoder() = default;

QSize HeifDecoder::size() const
{
    return { heif_image_handle_get_width(m_handle.get()), heif_image_handle_get_height(m_handle.get()) };
}

qint64 HeifDecoder::pixelCount() const
{
    const QSize stored = size();
    return std::max(qint64(stored.width()) * stored.height(), m_largestDeclared);
}

qint64 HeifDecoder::decodingBytes() const
{
    // The codec's planes (at worst full-resolution chroma, and alpha) at one or two bytes a
    // sample, and the 8-bit RGBA bitmap made from them.
    const int sampleBytes = heif_image_handle_get_luma_bits_per_pixel(m_handle.get()) > 8 ? 2 : 1;
    return pixelCount() * (4 * sampleBytes + 4);
}

QImage HeifDecoder::decode(int maximumDimension) const
{
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options)
        throw PhotoError::unreadableImage();
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 1;
    // A truncated or damaged file is an error, not a picture with grey blocks.
    options->strict_decoding = 1;

    heif_image* rawImage = nullptr;
    check(
        heif_decode_image(m_handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get()));
    std::unique_ptr<heif_image, ImageRelease> decoded(rawImage);

    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    if (!plane || width < 1 || height < 1 || stride < width * 4)
        throw PhotoError::unreadableImage();

    const QImage::Format format = heif_image_handle_is_premultiplied_alpha(m_handle.get())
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
