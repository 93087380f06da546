/*
 * Prepares a picked movie as a feedback video attachment with FFmpeg. videoPath rejects empty,
 * unsized or over-budget files, opens the movie, takes its first real video track and gathers the
 * keys of the container's and every stream's metadata. From the file's extension and those keys,
 * videoPlan chooses between copying the file as it is and remuxing it into MPEG-4 or QuickTime
 * with all but a stream's language and handler name dropped. The duration and the first-frame
 * thumbnail are then read back from the written file, and the pixel size from the source track.
 * FFmpeg objects are held by unique_ptr deleters, failures are thrown as MediaError, and every
 * stage catches them into trace failures.
 */
#include "FeedbackPreparation.h"

#include "FeedbackNotice.h"
#include "SkerrowFeedback.h"

#include <QFile>
#include <QFileInfo>
#include <QTransform>
#include <QUrl>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace SkerrowUI::FeedbackMedia {

namespace {

using Observability::TestTrace;
using SkerrowKit::SkerrowFeedback;

// Text for trace details, so a flag reads "true" or "false" rather than 1 or 0.
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// An FFmpeg failure as an exception, so a trace can describe it.
class MediaError : public std::runtime_error {
public:
    // The message reads "operation: FFmpeg's description of the code", for example "open: "
    // followed by the text for the error code.
    MediaError(const char* operation, int code)
        : std::runtime_error(std::string(operation) + ": " + describe(code))
    {
    }

private:
    // The buffer starts zeroed, so the returned string is terminated even if av_strerror writes
    // nothing.
    static std::string describe(int code)
    {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        return text;
    }
};

// avformat_close_input frees the context and every stream it opened, then nulls its local copy of
// the pointer.
struct InputClose {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputClose>;

// pb is only set once avio_open has succeeded, so an output abandoned before that frees just the
// context; an explicit avio_closep before this leaves pb null.
struct OutputFree {
    void operator()(AVFormatContext* context) const
    {
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputFree>;

// Deleters for the other FFmpeg objects, each calling the matching free function.
struct CodecFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ScalerFree {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// Opens a movie and reads its stream information. Throws MediaError.
Input openMovie(const QString& path)
{
    // avformat_open_input frees the context itself when it fails, so raw is handed to Input only
    // after success.
    AVFormatContext* raw = nullptr;
    const int opened = avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr);
    if (opened < 0)
        throw MediaError("open", opened);
    Input input(raw);
    // Stream information fills in codec parameters and the duration for files whose header lacks
    // them; later steps read both.
    const int found = avformat_find_stream_info(input.get(), nullptr);
    if (found < 0)
        throw MediaError("stream information", found);
    return input;
}

bool isVideoTrack(const AVStream* stream)
{
    // A cover picture is stored as a video stream of one frame; it is no track of the movie.
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// The streams an export keeps: the movie's pictures, sound and subtitles. Data streams (timed
// metadata, timecodes) and cover pictures are left behind.
bool isKeptInExport(const AVStream* stream)
{
    const AVMediaType type = stream->codecpar->codec_type;
    return isVideoTrack(stream) || type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_SUBTITLE;
}

// The display matrix is nine 32-bit integers in stream side data; it is missing when there is no
// side data or the data is shorter than that.
std::optional<std::array<std::int32_t, 9>> displayMatrix(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < sizeof(std::array<std::int32_t, 9>))
        return std::nullopt;
    std::array<std::int32_t, 9> matrix {};
    std::memcpy(matrix.data(), data, sizeof matrix);
    return matrix;
}

// An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
// moves on to the next one. Keys are appended as found, so duplicates from different streams are
// all kept.
void appendKeys(QStringList& keys, const AVDictionary* metadata)
{
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        keys.append(QString::fromUtf8(entry->key));
}

// Gathers the metadata of the container and of every stream, tracing each stage.
MovieMetadata gatherMetadata(const AVFormatContext* movie, const TestTrace& trace)
{
    MovieMetadata gathered;
    trace.event(QStringLiteral("metadata.begin"));
    appendKeys(gathered.keys, movie->metadata);
    trace.event(QStringLiteral("metadata.end"), [&] { return QStringLiteral("count=%1").arg(gathered.keys.size()); });

    trace.event(QStringLiteral("all-tracks.begin"));
    trace.event(QStringLiteral("all-tracks.end"), [&] { return QStringLiteral("count=%1").arg(movie->nb_streams); });
    for (unsigned i = 0; i < movie->nb_streams; ++i) {
        const AVStream* stream = movie->streams[i];
        trace.event(QStringLiteral("track-metadata.begin"), [&] { return QStringLiteral("track=%1").arg(i); });
        appendKeys(gathered.keys, stream->metadata);
        const AVMediaType type = stream->codecpar->codec_type;
        // Any data stream counts as timed metadata unless its tag is 'tmcd', which is a timecode
        // track.
        if (type == AVMEDIA_TYPE_DATA && stream->codecpar->codec_tag != MKTAG('t', 'm', 'c', 'd'))
            gathered.timedMetadata = true;
        // A stream the demuxer could not make out may be metadata we have not seen.
        if (type == AVMEDIA_TYPE_UNKNOWN)
            gathered.complete = false;
        trace.event(QStringLiteral("track-metadata.end"), [&] { return QStringLiteral("track=%1").arg(i); });
    }
    return gathered;
}

// True when every kept stream's codec can go into MP4. avformat_query_codec gives 1 only for a
// codec the muxer stores; 0 and a negative "unknown" both rule MP4 out. Dropped streams are never
// written, so they are not checked. Without an MP4 muxer the answer is false.
bool fitsMpeg4(const AVFormatContext* movie)
{
    const AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
    if (!mp4)
        return false;
    for (unsigned i = 0; i < movie->nb_streams; ++i) {
        const AVStream* stream = movie->streams[i];
        if (isKeptInExport(stream) && avformat_query_codec(mp4, stream->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1)
            return false;
    }
    return true;
}

// An Attachment constructor that throws Problem becomes none, which lets videoPath fall back from
// copying to exporting, or give up.
std::optional<SkerrowFeedback::Attachment> attachVideo(const QString& contentType, const QString& file)
{
    try {
        return SkerrowFeedback::Attachment(QStringLiteral("video"), contentType, QUrl::fromLocalFile(file));
    } catch (const SkerrowFeedback::Problem&) {
        return std::nullopt;
    }
}

// The key must match case exactly; a missing key leaves `to` unchanged.
void keepTag(AVDictionary** to, const AVDictionary* from, const char* key)
{
    if (const AVDictionaryEntry* entry = av_dict_get(from, key, nullptr, AV_DICT_MATCH_CASE))
        av_dict_set(to, key, entry->value, 0);
}

// Remuxes `path` into `out` as `container`: every packet of the kept streams copied unchanged,
// no metadata of the container, of each stream only its language and handler name, its display
// matrix kept. Throws MediaError; the caller deletes what is left of `out`.
void remux(const QString& path, Container container, const QString& out)
{
    // Any throw here unwinds `output` and then `input`, closing both; the partly written file
    // stays on disk for the caller to remove.
    const Input input = openMovie(path);
    AVFormatContext* rawOutput = nullptr;
    const QByteArray target = QFile::encodeName(out);
    const int allocated = avformat_alloc_output_context2(
        &rawOutput, nullptr, container == Container::mpeg4 ? "mp4" : "mov", target.constData());
    if (allocated < 0)
        throw MediaError("output", allocated);
    const Output output(rawOutput);

    // Maps each input stream index to its output index; -1 marks a stream that is not exported,
    // and its packets are skipped.
    std::vector<int> mapping(input->nb_streams, -1);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* source = input->streams[i];
        if (!isKeptInExport(source))
            continue;
        AVStream* stream = avformat_new_stream(output.get(), nullptr);
        if (!stream)
            throw MediaError("stream", AVERROR(ENOMEM));
        const int copied = avcodec_parameters_copy(stream->codecpar, source->codecpar);
        if (copied < 0)
            throw MediaError("stream parameters", copied);
        // The muxer picks the tag for its container; HEVC is tagged so players that want the
        // parameter sets in the sample description accept it.
        stream->codecpar->codec_tag = source->codecpar->codec_id == AV_CODEC_ID_HEVC ? MKTAG('h', 'v', 'c', '1') : 0;
        // The time base is only a hint. The muxer may replace it in avformat_write_header, which
        // is why each packet is rescaled against the output stream's time base read after the
        // header.
        stream->time_base = source->time_base;
        stream->disposition = source->disposition;
        keepTag(&stream->metadata, source->metadata, "language");
        keepTag(&stream->metadata, source->metadata, "handler_name");
        if (const std::optional<std::array<std::int32_t, 9>> matrix = displayMatrix(source)) {
            uint8_t* data = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof *matrix);
            if (!data)
                throw MediaError("display matrix", AVERROR(ENOMEM));
            std::memcpy(data, matrix->data(), sizeof *matrix);
        }
        mapping[i] = stream->index;
    }

    // The file is created only after every stream is set up, so a failure while building streams
    // leaves nothing at `out`.
    const int opened = avio_open(&output->pb, target.constData(), AVIO_FLAG_WRITE);
    if (opened < 0)
        throw MediaError("create", opened);
    const int header = avformat_write_header(output.get(), nullptr);
    if (header < 0)
        throw MediaError("write header", header);

    const Packet packet(av_packet_alloc());
    if (!packet)
        throw MediaError("packet", AVERROR(ENOMEM));
    for (;;) {
        const int read = av_read_frame(input.get(), packet.get());
        if (read == AVERROR_EOF)
            break;
        if (read < 0)
            throw MediaError("read", read);
        // stream_index always comes from the input, so it indexes `mapping`.
        const int index = mapping[packet->stream_index];
        if (index < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        av_packet_rescale_ts(
            packet.get(), input->streams[packet->stream_index]->time_base, output->streams[index]->time_base);
        packet->stream_index = index;
        // The packet's byte position refers to the input file and means nothing in the output.
        packet->pos = -1;
        // av_interleaved_write_frame takes over the packet's data and leaves the packet blank, so
        // no unref is needed before the next read.
        const int written = av_interleaved_write_frame(output.get(), packet.get());
        if (written < 0)
            throw MediaError("write", written);
    }
    // The trailer writes the sample index; without it the MP4 or MOV file cannot be played.
    const int trailer = av_write_trailer(output.get());
    if (trailer < 0)
        throw MediaError("finish", trailer);
    // The output is closed here so that a failed flush is reported; the deleter then finds pb
    // null.
    const int closed = avio_closep(&output->pb);
    if (closed < 0)
        throw MediaError("close", closed);
}

// Creates the parent of `out`, then remuxes. Any std::exception, MediaError or otherwise, is
// traced and turned into false; deleting a partial `out` is up to the caller.
bool exportMovie(const QString& path, Container container, const QString& out, const TestTrace& trace)
{
    trace.event(QStringLiteral("export.begin"), [&] {
        return QStringLiteral("container=%1")
            .arg(container == Container::mpeg4 ? QStringLiteral("mp4") : QStringLiteral("mov"));
    });
    bool exported = false;
    try {
        FeedbackFiles::prepareParent(out);
        remux(path, container, out);
        exported = true;
    } catch (const std::exception& error) {
        trace.failure(QStringLiteral("export.failed"), error);
    }
    trace.event(QStringLiteral("export.end"));
    return exported;
}

// A frame turned a whole number of quarter turns by its display matrix (a mirrored matrix is
// shown unmirrored: thumbnails are small, and mirrored movies rare).
QImage turned(const QImage& frame, const std::optional<std::array<std::int32_t, 9>>& matrix)
{
    // With no matrix, or a matrix whose angle FFmpeg cannot read (NaN), the frame is returned
    // unchanged.
    if (!matrix)
        return frame;
    const double rotation = av_display_rotation_get(matrix->data());
    if (std::isnan(rotation))
        return frame;
    // FFmpeg gives the angle counter-clockwise; a QTransform turns clockwise on the screen.
    const int quarters = int(std::lround(-rotation / 90.0)) % 4;
    if (quarters == 0)
        return frame;
    return frame.transformed(QTransform().rotate(90.0 * quarters));
}

// Decodes the first frame of the best video stream in `path`, scales it to fit thumbnailPixels and
// turns it upright. On any failure the trace records it and the image is null.
QImage firstFrame(const QString& path, const TestTrace& trace)
{
    trace.event(QStringLiteral("thumbnail.begin"));
    QImage image;
    try {
        const Input input = openMovie(path);
        // Chooses by FFmpeg's own ranking, which is not always the first video track that
        // videoPath kept.
        const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0)
            throw MediaError("video stream", index);
        const AVStream* stream = input->streams[index];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            throw MediaError("decoder", AVERROR_DECODER_NOT_FOUND);
        const std::unique_ptr<AVCodecContext, CodecFree> decoder(avcodec_alloc_context3(codec));
        if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
            throw MediaError("decoder", AVERROR(ENOMEM));
        const int opened = avcodec_open2(decoder.get(), codec, nullptr);
        if (opened < 0)
            throw MediaError("decoder", opened);

        const Packet packet(av_packet_alloc());
        const Frame frame(av_frame_alloc());
        bool decoded = false;
        bool draining = false;
        // Packets of the chosen stream are fed until a frame comes out. At end of file a null
        // packet switches the decoder to draining. EAGAIN means it wants more input; any other
        // error, including end of stream after draining, throws, leaving no thumbnail.
        while (!decoded) {
            if (!draining) {
                const int read = av_read_frame(input.get(), packet.get());
                if (read < 0) {
                    draining = true;
                    avcodec_send_packet(decoder.get(), nullptr);
                } else if (packet->stream_index != index) {
                    av_packet_unref(packet.get());
                    continue;
                } else {
                    avcodec_send_packet(decoder.get(), packet.get());
                    av_packet_unref(packet.get());
                }
            }
            const int received = avcodec_receive_frame(decoder.get(), frame.get());
            if (received == 0)
                decoded = true;
            else if (received != AVERROR(EAGAIN))
                throw MediaError("decode", received);
        }

        // Scaled while converting, to the size that fits the box once turned (a quarter turn
        // swaps the sides, so fitting the stored frame into a square box is the same).
        const int longest = std::max(frame->width, frame->height);
        // Only shrinks: the longer side becomes thumbnailPixels, the other side keeps the
        // proportion, and each side is at least 1 pixel.
        const double scale = longest > thumbnailPixels ? double(thumbnailPixels) / longest : 1.0;
        const int width = std::max(1, int(std::lround(frame->width * scale)));
        const int height = std::max(1, int(std::lround(frame->height * scale)));
        const std::unique_ptr<SwsContext, ScalerFree> scaler(sws_getContext(frame->width, frame->height,
            AVPixelFormat(frame->format), width, height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scaler)
            throw MediaError("scale", AVERROR(EINVAL));
        // RGBA8888 matches AV_PIX_FMT_RGBA byte for byte. The stride is taken from the QImage, so
        // swscale writes each row where QImage expects it.
        QImage scaled(width, height, QImage::Format_RGBA8888);
        uint8_t* planes[4] = { scaled.bits(), nullptr, nullptr, nullptr };
        const int strides[4] = { int(scaled.bytesPerLine()), 0, 0, 0 };
        sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
        // Turning happens after scaling, so the rotation works on the small image only.
        image = turned(scaled, displayMatrix(stream));
    } catch (const std::exception& error) {
        trace.failure(QStringLiteral("thumbnail.failed"), error);
    }
    trace.event(QStringLiteral("thumbnail.end"));
    return image;
}

// The container's duration, or none when it is unknown, negative or the file can't be opened.
std::optional<MediaDuration> duration(const QString& path, const TestTrace& trace)
{
    trace.event(QStringLiteral("duration.begin"));
    std::optional<MediaDuration> length;
    try {
        const Input input = openMovie(path);
        // FFmpeg counts in whole microseconds; "no value" stands for an unknown length.
        if (input->duration != AV_NOPTS_VALUE && input->duration >= 0) {
            // Example: 2,500,000 µs gives 2 seconds and 500,000 × 10^12 = 5 × 10^17 attoseconds,
            // half a second. 10^18 / AV_TIME_BASE is 10^12 attoseconds per microsecond.
            length = MediaDuration { input->duration / AV_TIME_BASE,
                (input->duration % AV_TIME_BASE) * (1'000'000'000'000'000'000 / AV_TIME_BASE) };
        }
    } catch (const std::exception& error) {
        trace.failure(QStringLiteral("duration.failed"), error);
    }
    trace.event(QStringLiteral("duration.end"),
        [&] { return QStringLiteral("available=%1").arg(boolText(length.has_value())); });
    return length;
}

// Upright pixel size of the source track, from its stored width and height and its display matrix.
QSize trackSize(const AVStream* track, const TestTrace& trace)
{
    trace.event(QStringLiteral("dimensions.begin"));
    const QSize size = uprightSize(QSize(track->codecpar->width, track->codecpar->height), displayMatrix(track));
    trace.event(QStringLiteral("dimensions.end"));
    return size;
}

Result videoPath(const FeedbackPick& pick, const FeedbackFiles::Directory& into, const TestTrace& trace)
{
    // An unknown or zero size is unreadable. The budget is checked before FFmpeg opens the file,
    // so an oversized pick is never parsed.
    const std::optional<std::int64_t> size = fileSize(pick.path);
    if (!size || *size < 1)
        return Failure::unreadable;
    if (*size > FeedbackBudget::maxBytes)
        return Failure::tooLarge;

    trace.event(QStringLiteral("video-tracks.begin"), [&] { return QStringLiteral("bytes=%1").arg(*size); });
    Input movie;
    try {
        movie = openMovie(pick.path);
    } catch (const std::exception& error) {
        trace.failure(QStringLiteral("video-tracks.failed"), error);
        return Failure::unreadable;
    }
    // The first video track is the one measured later; the count only goes to the trace.
    const AVStream* track = nullptr;
    int videoTracks = 0;
    for (unsigned i = 0; i < movie->nb_streams; ++i) {
        if (isVideoTrack(movie->streams[i])) {
            if (!track)
                track = movie->streams[i];
            ++videoTracks;
        }
    }
    trace.event(QStringLiteral("video-tracks.end"), [&] { return QStringLiteral("count=%1").arg(videoTracks); });
    if (!track)
        return Failure::unreadable;

    const MovieMetadata metadata = gatherMetadata(movie.get(), trace);
    const std::optional<Container> known = knownContainer(pick.path);
    trace.event(QStringLiteral("compatibility.begin"),
        [&] { return QStringLiteral("knownContainer=%1").arg(boolText(known.has_value())); });
    // A known container short-circuits the MP4 check, since videoPlan then uses that container
    // whatever the codecs are.
    const bool mp4Compatible = known || fitsMpeg4(movie.get());
    trace.event(QStringLiteral("compatibility.end"),
        [&] { return QStringLiteral("mp4Compatible=%1").arg(boolText(mp4Compatible)); });

    VideoPlan plan = videoPlan(known, hasLocation(metadata), mp4Compatible);
    const auto extension = [](Container container) {
        return container == Container::mpeg4 ? QStringLiteral("mp4") : QStringLiteral("mov");
    };
    std::optional<SkerrowFeedback::Attachment> attachment;
    QString out;
    // If copying cannot produce an attachment, the copy is deleted and the export below runs with
    // the same container and content type.
    if (plan.copy) {
        trace.event(
            QStringLiteral("copy.begin"), [&] { return QStringLiteral("contentType=%1").arg(plan.contentType); });
        out = into.file(extension(plan.container));
        if (place(pick.path, out))
            attachment = attachVideo(plan.contentType, out);
        if (!attachment) {
            QFile::remove(out);
            plan.copy = false;
        }
        trace.event(QStringLiteral("copy.end"),
            [&] { return QStringLiteral("attached=%1").arg(boolText(attachment.has_value())); });
    }
    if (!plan.copy) {
        // The name is asked for again because the copy attempt may have used, and then removed, a
        // file.
        out = into.file(extension(plan.container));
        if (exportMovie(pick.path, plan.container, out, trace))
            attachment = attachVideo(plan.contentType, out);
        if (!attachment)
            QFile::remove(out);
    }
    if (!attachment)
        return Failure::unreadable;

    // Duration and thumbnail come from the written file, not the pick. Either may be missing or
    // null without failing the result.
    const std::optional<MediaDuration> length = duration(out, trace);
    const QImage thumbnail = firstFrame(out, trace);
    const QSize pixelSize = trackSize(track, trace);
    return Prepared { std::move(*attachment), Kind::video, thumbnail, QSizeF(pixelSize), length };
}

} // namespace

// Goes by the file name alone, case-insensitively: "mov" and "qt" are QuickTime, "mp4" and "m4v"
// are MPEG-4, and anything else, including no suffix, is unknown.
std::optional<Container> knownContainer(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("mov") || extension == QLatin1String("qt"))
        return Container::quickTime;
    if (extension == QLatin1String("mp4") || extension == QLatin1String("m4v"))
        return Container::mpeg4;
    return std::nullopt;
}

// An unknown container becomes MPEG-4 when the streams fit it, else QuickTime. Copying is only
// allowed for a known container without location. Example: a .mov with a location key is remuxed
// into QuickTime; a .mkv of MP4-ready codecs is exported as video/mp4.
VideoPlan videoPlan(std::optional<Container> known, bool located, bool mp4Compatible)
{
    const Container container = known.value_or(mp4Compatible ? Container::mpeg4 : Container::quickTime);
    const QString contentType
        = container == Container::mpeg4 ? QStringLiteral("video/mp4") : QStringLiteral("video/quicktime");
    return VideoPlan { known.has_value() && !located, contentType, container };
}

// Errs towards assuming a location: incomplete metadata or any timed metadata counts as located,
// as does any key containing "location" in any case, such as "Location-eng".
bool hasLocation(const MovieMetadata& metadata)
{
    if (!metadata.complete || metadata.timedMetadata)
        return true;
    for (const QString& key : metadata.keys)
        if (key.contains(QLatin1String("location"), Qt::CaseInsensitive))
            return true;
    return false;
}

QSize uprightSize(QSize stored, const std::optional<std::array<std::int32_t, 9>>& matrix)
{
    if (!matrix)
        return stored;
    // The matrix maps a row vector (x, y, 1); its top-left two by two part, in 16.16 fixed
    // point, turns and scales the picture.
    const double a = (*matrix)[0] / 65536.0;
    const double b = (*matrix)[1] / 65536.0;
    const double c = (*matrix)[3] / 65536.0;
    const double d = (*matrix)[4] / 65536.0;
    const double width = std::abs(a * stored.width() + c * stored.height());
    const double height = std::abs(b * stored.width() + d * stored.height());
    return QSize(int(std::lround(width)), int(std::lround(height)));
}

// The result comes from videoPath unchanged; only the begin and end events are added around it.
Result prepareVideo(const FeedbackPick& pick, const FeedbackFiles::Directory& into, const TestTrace& trace)
{
    trace.event(QStringLiteral("prepare.begin"));
    Result result = videoPath(pick, into, trace);
    // Preparation runs to its end once started; nothing cancels it half way.
    trace.event(QStringLiteral("prepare.end"), [] { return QStringLiteral("cancelled=false"); });
    return result;
}

} // namespace SkerrowUI::FeedbackMedia
