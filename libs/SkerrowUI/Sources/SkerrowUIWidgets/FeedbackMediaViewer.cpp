/*
 * Shows one feedback attachment at full size in a stacked area above a Done button: page 0 paints
 * a picture, page 1 centres a spinner, and a video adds a movie player as a further page. Pictures
 * are decoded off the GUI thread by the Decode function on a thread pool, watched through
 * m_pending; the constructor and setItem restart that decode. showContent picks the page from what
 * shownPicture returns. FittedPicture reads the viewer on every paint, so the image is never
 * handed over. Done only calls the onDone callback.
 */
#include "FeedbackMediaViewer.h"

#include "ActivitySpinner.h"
#include "FeedbackCopy.h"
#include "FeedbackMoviePlayer.h"
#include "FeedbackPreparation.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <QThreadPool>
#include <QVBoxLayout>

namespace SkerrowUI {

using namespace MediaViewerMetrics;

namespace {

// A picture scaled to fit its area, centred, as one element named for assistive technology.
class FittedPicture : public QWidget {
public:
    explicit FittedPicture(const MediaViewer* viewer, QWidget* parent)
        : QWidget(parent)
        , m_viewer(viewer)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The picture is read again on each paint, so a finished decode appears after
        // showContent's update.
        const QImage& picture = m_viewer->shownPicture();
        if (picture.isNull())
            return;
        // Fit keeping aspect, then centre: a 4000x2000 picture in a 600x400 area becomes 600x300,
        // with 50 pixels left above and below.
        QSizeF fitted = QSizeF(picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), fitted);
        target.moveCenter(QRectF(rect()).center());
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
    }

private:
    const MediaViewer* m_viewer;
};

QImage fullPicture(const QString& path)
{
    return FeedbackMedia::fullImage(path, fullPixels);
}

} // namespace

MediaViewer::MediaViewer(const FeedbackReport::Item& item, int index, std::function<void()> onDone, QWidget* parent,
    Decode decode, QThreadPool* pool)
    : QWidget(parent)
    , m_item(item)
    , m_index(index)
    , m_onDone(std::move(onDone))
    , m_decode(decode ? std::move(decode) : Decode(fullPicture))
    , m_pool(pool ? pool : QThreadPool::globalInstance())
    , m_content(new QWidget(this))
    , m_stack(new QStackedLayout)
    , m_picture(new FittedPicture(this, m_content))
    , m_spinner(new InterfaceComponents::ActivitySpinner(InterfaceComponents::ActivitySpinner::regularSide, m_content))
    , m_done(new QPushButton(FeedbackCopy::done(), this))
{
    m_content->setObjectName(QStringLiteral("skerrow.feedback.preview"));
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A stacked layout ignores its own margins, so the inset belongs to a box around it.
    auto* inner = new QVBoxLayout(m_content);
    inner->setContentsMargins(inset, inset, inset, inset);
    inner->addLayout(m_stack);
    // The picture must be page 0 and the spinner page 1, because showContent switches by index.
    m_stack->addWidget(m_picture);

    // The spinner keeps its own size, centred in the space the picture would take.
    auto* spinnerBox = new QWidget(m_content);
    auto* spinnerLayout = new QHBoxLayout(spinnerBox);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerBox);

    m_done->setObjectName(QStringLiteral("skerrow.feedback.preview.done"));
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_onDone)
            m_onDone();
    });

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(inset, 0, inset, inset);
    buttons->addStretch(1);
    buttons->addWidget(m_done);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_content, 1);
    layout->addLayout(buttons);

    // The thumbnail or spinner is shown at once, and the decode replaces it later.
    showContent();
    startDecode();
}

MediaViewer::~MediaViewer() = default;

QSize MediaViewer::sizeHint() const
{
    return preferredSize;
}

void MediaViewer::setItem(const FeedbackReport::Item& item, int index)
{
    // The id alone decides whether to decode again, so the same id keeps its decoded m_image. A
    // changed file or kind only drops the movie player.
    const bool another = item.id != m_item.id;
    // A movie's player belongs to its file; a new file gets a new player.
    const bool anotherMovie = item.attachment.file != m_item.attachment.file || item.kind != m_item.kind;
    m_item = item;
    m_index = index;
    // The old player leaves the stack before it is deleted, and showContent below builds a new one
    // for a video.
    if (anotherMovie && m_movie) {
        m_stack->removeWidget(m_movie);
        delete m_movie;
        m_movie = nullptr;
    }
    if (another) {
        m_image = QImage();
        startDecode();
    }
    showContent();
}

const QImage& MediaViewer::shownPicture() const
{
    // A null decode result leaves the thumbnail shown; when both are null, showContent shows the
    // spinner.
    return m_image.isNull() ? m_item.thumbnail : m_image;
}

void MediaViewer::startDecode()
{
    // Whatever was running belongs to another item now; its result is dropped when it lands.
    if (m_pending) {
        // Disconnecting keeps the old watcher's finished handler from running, so that handler's
        // deleteLater never runs and the watcher is deleted here instead.
        m_pending->disconnect(this);
        m_pending->deleteLater();
        m_pending = nullptr;
    }
    // Videos decode nothing, so m_pending stays null and isDecoding is false.
    if (m_item.kind == FeedbackMedia::Kind::video)
        return;
    auto* watcher = new QFutureWatcher<QImage>(this);
    m_pending = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        // Only the current watcher's result is taken.
        if (m_pending != watcher)
            return;
        m_pending = nullptr;
        m_image = watcher->future().result();
        showContent();
        emit decodeFinished();
    });
    const QString path = m_item.attachment.file.toLocalFile();
    // The task captures copies of the decoder and path, not this, so nothing on the pool thread
    // touches the viewer.
    watcher->setFuture(QtConcurrent::run(m_pool, [decode = m_decode, path]() -> QImage {
        // The file may be gone (the item was removed meanwhile) or unreadable: that is nothing
        // decoded, never an error to show.
        try {
            return decode(path);
        } catch (...) {
            return {};
        }
    }));
}

void MediaViewer::showContent()
{
    if (m_item.kind == FeedbackMedia::Kind::video) {
        // One player per file: setItem deletes it when the file or kind changes.
        if (!m_movie) {
            m_movie = new MoviePlayer(m_item.attachment.file, m_content);
            m_stack->addWidget(m_movie);
        }
        m_stack->setCurrentWidget(m_movie);
        m_content->setAccessibleName(QString());
        return;
    }
    const bool hasPicture = !shownPicture().isNull();
    m_stack->setCurrentIndex(hasPicture ? 0 : 1);
    // The label gets m_index + 1, so the item at index 0 is announced as number 1.
    m_picture->setAccessibleName(FeedbackCopy::attachmentLabel(FeedbackMedia::Kind::image, m_index + 1, {}));
    // Repaints even when the page is unchanged, since the picture may now be the decoded one.
    m_picture->update();
}

} // namespace SkerrowUI
