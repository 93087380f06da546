// Arbitrary bytes for the image decoder at the working size, and at a small size that makes
// even small pictures shrink. Each input either decodes to a picture within the bound, in the
// module's pixel format, or is refused with the unreadable-image error; a crash, a sanitizer
// report, another exception or a picture over the bound is a finding. The decoder's memory
// budget keeps every input under libFuzzer's memory limit, so going over it is a finding too.
#include "PhotoError.h"
#include "PhotoProcessor.h"
#include "RasterImage.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Qt's plugins warn about every damaged file; printing that slows each run down.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

namespace {

void decode(const QByteArray& bytes, int bound)
{
    using namespace corvia;
    try {
        const QImage image = RasterImage::decode(bytes, bound);
        if (image.isNull() || image.format() != RasterImage::pixelFormat
            || std::max(image.width(), image.height()) > bound)
            std::abort();
    } catch (const PhotoError& error) {
        if (error.kind() != PhotoError::Kind::unreadableImage)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    decode(bytes, corvia::PhotoProcessor::maximumDimension);
    // Small pictures at a small bound too, so that the paths which shrink while reading run.
    decode(bytes, 16);
    return 0;
}
