/*
 * Loads and shows one snapshot's thumbnail. start stops any earlier load, raises a generation
 * counter and launches load. load asks the store for a rendered PNG, decodes it on a shared serial
 * queue and writes the result only while its generation and stop token are still current. publish
 * passes each outcome on to the spinner, the accessible description, a repaint and stateChanged.
 */
#include "ProjectThumbnail.h"

#include "ActivitySpinner.h"
#include "AwaitWhileAlive.h"
#include "Cancellation.h"
#include "Checkerboard.h"
#include "PhotoStore.h"
#include "SerialQueue.h"
#include "SystemSymbol.h"
#include "TextStyle.h"
#include "ThumbnailDecoding.h"

#include <QPainter>

namespace corvia {

namespace {

// Thumbnails decode one after another off the GUI thread; a grid's worth queues here rather
// than crowding the processor's threads.
Platform::SerialQueue& decodeQueue()
{
    // A function-local static, created on first use and shared by every thumbnail, so decodes
    // across the application line up one after another.
    static Platform::SerialQueue queue(
        QStringLiteral("com.vexlo.corvia.thumbnails"), 1, Platform::SerialQueue::Finish::withApplication);
    return queue;
}

} // namespace

ProjectThumbnail::ProjectThumbnail(PhotoStore& store, EditSnapshot edit, int maximumDimension, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_edit(std::move(edit))
    , m_maximumDimension(maximumDimension)
    , m_spinner(new InterfaceComponents::ActivitySpinner(InterfaceComponents::ActivitySpinner::smallSide, this))
{
    setAccessibleName(QStringLiteral("Photo preview"));
    // The spinner already exists here, because it is initialised in the member list; publish needs
    // it when start calls it.
    start();
}

ProjectThumbnail::~ProjectThumbnail()
{
    // Stops any render or decode still running for this widget at its next check.
    m_stop.request_stop();
}

void ProjectThumbnail::setEdit(const EditSnapshot& edit)
{
    // An equal snapshot keeps the load in flight instead of restarting it.
    if (edit == m_edit)
        return;
    m_edit = edit;
    start();
}

QString ProjectThumbnail::accessibilityValue() const
{
    if (m_failed)
        return QStringLiteral("Unavailable");
    // m_rendered stays empty until a first load ends, and an empty optional never equals the
    // snapshot, so a new thumbnail reads "Loading".
    if (m_rendered == m_edit)
        return QStringLiteral("Ready");
    return QStringLiteral("Loading");
}

void ProjectThumbnail::start()
{
    // The old source is stopped before it is replaced, so the superseded load sees the stop. The
    // failure flag stays as it is until the new load ends.
    m_stop.request_stop();
    m_stop = std::stop_source();
    ++m_generation;
    publish();
    load(m_edit, m_generation, m_stop.get_token());
}

bool ProjectThumbnail::isCurrent(quint64 generation, const std::stop_token& stop) const
{
    // A load counts only while its own token is unstopped and no later start has raised the
    // generation.
    return !stop.stop_requested() && generation == m_generation;
}

QCoro::Task<> ProjectThumbnail::load(EditSnapshot snapshot, quint64 generation, std::stop_token stop)
{
    // Both awaits resume only while this widget exists: a thumbnail deleted mid-load is never
    // touched again.
    QByteArray data;
    try {
        QPointer<PhotoStore> store = m_store;
        if (!store)
            throw Platform::CancellationError();
        // A newer snapshot or the thumbnail's end stops the render at its next band.
        QFuture<QByteArray> rendering = futureOf(store->preview(snapshot, m_maximumDimension, stop));
        auto awaited = awaitWhileAlive(this, rendering);
        QByteArray rendered = co_await awaited;
        data = std::move(rendered);
    } catch (...) {
        // A cancellation, or any error from a load that is no longer current, ends quietly without
        // marking a failure.
        if (Platform::isCancellation(std::current_exception()) || !isCurrent(generation, stop))
            co_return;
        // Keep whatever picture is shown; only report that this snapshot is unavailable.
        m_failed = true;
        publish();
        co_return;
    }
    if (!isCurrent(generation, stop))
        co_return;

    // Copied so that the decoding lambda, which runs off the GUI thread, reads no member of the
    // widget.
    const int maximumDimension = m_maximumDimension;
    QFuture<std::optional<QImage>> decoding
        = decodeQueue().run([data, maximumDimension, stop]() -> std::optional<QImage> {
              if (stop.stop_requested())
                  return std::nullopt;
              return thumbnail(data, maximumDimension);
          });
    auto awaitedDecode = awaitWhileAlive(this, decoding);
    std::optional<QImage> decoded = co_await awaitedDecode;
    // A decode skipped because of a stop returns no image. Its token is stopped by then, so it
    // ends here and never counts as a failure.
    if (!isCurrent(generation, stop))
        co_return;
    m_image = decoded ? std::move(*decoded) : QImage();
    m_rendered = std::move(snapshot);
    m_failed = !decoded;
    publish();
}

void ProjectThumbnail::publish()
{
    setAccessibleDescription(accessibilityValue());
    m_spinner->setVisible(m_image.isNull() && !m_failed);
    update();
    emit stateChanged();
}

void ProjectThumbnail::resizeEvent(QResizeEvent*)
{
    const QSize side = m_spinner->sizeHint();
    // Integer centring by the size hint: a 100 by 100 thumbnail with a 20 by 20 spinner places the
    // spinner at (40, 40).
    m_spinner->move((width() - side.width()) / 2, (height() - side.height()) / 2);
}

void ProjectThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), m_image, m_failed, palette());
}

void ProjectThumbnail::paint(
    QPainter& painter, const QRectF& area, const QImage& image, bool failed, const QPalette& palette)
{
    Checkerboard::paint(painter, area, checkerSquare, palette);
    if (!image.isNull()) {
        // The whole picture, aspect kept, centred.
        QSizeF fitted = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), fitted);
        target.moveCenter(area.center());
        // Saved and restored so the smoothing hint does not carry over to the caller's painter.
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
        painter.restore();
    } else if (failed) {
        // Never larger than the area: a 16 px wide area gets a 16 px symbol instead of the full
        // size.
        const qreal side = qMin<qreal>(warningSymbolSize, qMin(area.width(), area.height()));
        QRectF box(0, 0, side, side);
        box.moveCenter(area.center());
        InterfaceComponents::SystemSymbol::paint(
            painter, box, QStringLiteral("exclamationmark.triangle"), InterfaceComponents::secondaryTextColor(palette));
    }
}

} // namespace corvia
