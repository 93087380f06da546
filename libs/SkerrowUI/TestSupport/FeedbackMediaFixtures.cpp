/*
 * Builds test inputs and runs outside tools on them: pictures drawn with QPainter and written by
 * Qt's image writers, by libheif, or by ImageMagick for GIF, then tagged with exiftool, and movies
 * made with FFmpeg. Every tool goes through run, whose null result means failure. Each wrapper
 * therefore turns "the output is not null" into its success flag, so a tool that succeeds without
 * printing anything must still give a non-null string.
 */
#include "FeedbackMediaFixtures.h"

#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <libheif/heif.h>

#include <algorithm>

namespace FeedbackMediaFixtures {

bool hasTool(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A timeout, an abnormal end and a nonzero exit code all give the null string.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    // A tool that succeeds but prints nothing could give a null string here and read as a failure,
    // so that case becomes an empty, non-null string.
    return output.isNull() ? QStringLiteral("") : output;
}

QImage markedPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    // The mark spans a quarter of each side and is at least one pixel: 100×60 gives a 25×15 mark,
    // and 3×3 gives 1×1.
    painter.fillRect(QRect(0, 0, std::max(1, size.width() / 4), std::max(1, size.height() / 4)), Qt::red);
    return image;
}

bool writePicture(const QImage& image, const QString& path, const char* format)
{
    // Qt writes no GIF: ImageMagick turns a PNG of the picture into one.
    if (qstrcmp(format, "gif") == 0) {
        const QString png = path + QStringLiteral(".png");
        // The "gif:" prefix makes ImageMagick write GIF whatever the path's suffix is. The
        // conversion only runs when the intermediate PNG was written.
        const bool written = QImageWriter(png, "png").write(image)
            && !run(QStringLiteral("convert"), { png, QStringLiteral("gif:") + path }).isNull();
        // The intermediate PNG is removed whether or not the conversion worked.
        QFile::remove(png);
        return written;
    }
    QImageWriter writer(path, format);
    return writer.write(image);
}

bool writeHeic(const QImage& image, const QString& path, int orientation)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* picture = nullptr;
    bool written = false;
    // RGB888 stores three bytes a pixel, matching the 8-bit interleaved RGB plane, so each row
    // copies width × 3 bytes.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB888);
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok
        && heif_image_create(
               pixels.width(), pixels.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &picture)
                .code
            == heif_error_Ok
        && heif_image_add_plane(picture, heif_channel_interleaved, pixels.width(), pixels.height(), 8).code
            == heif_error_Ok) {
        heif_encoder_set_parameter(encoder, "preset", "ultrafast");
        heif_encoder_set_lossy_quality(encoder, 60);
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
        for (int y = 0; y < pixels.height(); ++y)
            std::copy_n(pixels.constScanLine(y), pixels.width() * 3, plane + std::ptrdiff_t(y) * stride);
        heif_encoding_options* options = heif_encoding_options_alloc();
        options->image_orientation = heif_orientation(orientation);
        written = heif_context_encode_image(context, picture, encoder, options, nullptr).code == heif_error_Ok
            && heif_context_write_to_file(context, path.toLocal8Bit().constData()).code == heif_error_Ok;
        heif_encoding_options_free(options);
    }
    // The chain above can stop at any step, so only what was made is released, and the context
    // goes last.
    if (picture)
        heif_image_release(picture);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return written;
}

bool tag(const QString& path, const QStringList& assignments)
{
    // -q silences exiftool, -overwrite_original leaves no backup copy, and -n writes the values as
    // plain numbers without exiftool's conversion. The file name comes last, after the
    // assignments.
    return !run(QStringLiteral("exiftool"),
        QStringList { QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-n") } + assignments
            + QStringList { path })
                .isNull();
}

bool makeMovie(const QString& path, QSize size, double seconds, bool withSound, const QStringList& extra)
{
    QStringList arguments { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
        QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc=size=%1x%2:rate=10:duration=%3").arg(size.width()).arg(size.height()).arg(seconds) };
    // The tone is a second lavfi input of the same length, encoded as AAC.
    if (withSound)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=frequency=440:duration=%1").arg(seconds) << QStringLiteral("-c:a")
                  << QStringLiteral("aac");
    // `extra` comes after the encoder options, so what it sets applies to the output and can
    // override them.
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
              << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << extra
              << path;
    return !run(QStringLiteral("ffmpeg"), arguments).isNull();
}

} // namespace FeedbackMediaFixtures
