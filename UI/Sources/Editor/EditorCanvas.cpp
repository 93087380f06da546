#include "EditorCanvas.h"

#include "AwaitWhileAlive.h"
#include "DropHighlight.h"
#include "EditorCanvasAccessible.h"
#include "EditorSession.h"
#include "OriginalPhoto.h"
#include "PhotoImport.h"
#include "PhotoStore.h"
#include "ReceivedPhotos.h"
#include "SensoryFeedback.h"
#include "SerialQueue.h"
#include "TemplateDrop.h"

#include <QAccessible>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvia {

namespace {

// Dropped files are read off the GUI thread, one at a time.
Platform::SerialQueue& readQueue()
{
    static Platform::SerialQueue queue(
        QStringLiteral("com.vexlo.corvia.canvas-drops"), 1, Platform::SerialQueue::Finish::withApplication);
    return queue;
}

// The first image among the dropped files and folders, a folder standing for the images in it
// in the order the import takes them.
std::optional<QString> firstDroppedImage(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QList<PhotoImport> images = PhotoImport::files({ path });
        if (!images.isEmpty())
            return std::get<PhotoImport::File>(images.first().source).path;
    }
    return std::nullopt;
}

// Reads a dropped file's inbox copy and queues the step that makes it the photo's logo or
// background picture, or shows why it cannot be used; either way the copy goes afterwards. A
// free coroutine holding the session, so a drop finishes even when the canvas closes meanwhile;
// it is resumed only while the store exists.
QCoro::Task<> importDropped(std::shared_ptr<EditorSession> session, QString file, PhotoStore::Overlay overlay)
{
    PhotoStore& store = session->store();
    std::optional<QByteArray> data;
    QString failure;
    try {
        QFuture<QByteArray> reading = readQueue().run([file] { return PhotoImport::file(file).readData(); });
        auto read = awaitWhileAlive(&store, reading);
        QByteArray bytes = co_await read;
        data = std::move(bytes);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("The dropped file could not be read.");
    }
    if (data) {
        // The step reads the draft when its turn comes, so changes made while it waits go in.
        session->perform([weak = std::weak_ptr<EditorSession>(session), bytes = std::move(*data),
                             overlay]() -> std::optional<OperationHandle> {
            const std::shared_ptr<EditorSession> running = weak.lock();
            if (!running)
                return std::nullopt;
            return running->store().importOverlay(bytes, running->projectId(), overlay, running->draft());
        });
    } else {
        store.setErrorMessage(failure);
    }
    ReceivedPhotos::Inbox::discard({ file });
}

} // namespace

EditorCanvas::EditorCanvas(PhotoStore& store, std::shared_ptr<EditorSession> session, EditSnapshot edit,
    QString originalAsset, bool showsOriginal, bool dropsLogo, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_session(std::move(session))
    , m_edit(std::move(edit))
    , m_originalAsset(std::move(originalAsset))
    , m_showsOriginal(showsOriginal)
    , m_dropsLogo(dropsLogo)
    , m_subject(LayerRenderer::create(PreviewLayer::subject))
    , m_overlay(LayerRenderer::create(PreviewLayer::overlay))
    , m_backdrop(new CanvasImageLoader(store, CanvasImageLoader::Kind::backdrop, this))
    , m_original(new CanvasImageLoader(store, CanvasImageLoader::Kind::original, this))
    , m_originalPhoto(new OriginalPhoto(this))
    , m_backgroundHighlight(new InterfaceComponents::DropHighlight(dropTitle(false), CanvasMetrics::cornerRadius, this))
    , m_logoHighlight(new InterfaceComponents::DropHighlight(dropTitle(true), CanvasMetrics::cornerRadius, this))
{
    EditorCanvasAccessible::install();
    setObjectName(QStringLiteral("corvia.editor.preview"));
    // A click gives it the keyboard like a control; it draws no focus ring.
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // A widget cannot paint beyond its bounds, so the shadow's reach is kept free around the
    // area offered to the canvas.
    setContentsMargins(CanvasMetrics::shadowMarginSide, CanvasMetrics::shadowMarginTop, CanvasMetrics::shadowMarginSide,
        CanvasMetrics::shadowMarginBottom);

    connect(m_session.get(), &EditorSession::draftChanged, this, &EditorCanvas::refresh);
    for (LayerRenderer* renderer : { m_subject.get(), m_overlay.get() }) {
        connect(renderer, &LayerRenderer::imageChanged, this, &EditorCanvas::refresh);
        connect(renderer, &LayerRenderer::renderedChanged, this, &EditorCanvas::refresh);
    }
    connect(m_backdrop, &CanvasImageLoader::loadedChanged, this, qOverload<>(&QWidget::update));
    connect(m_original, &CanvasImageLoader::loadedChanged, this, &EditorCanvas::refresh);
    refresh();
}

EditorCanvas::~EditorCanvas()
{
    // Nobody will see the layers being rendered: their renders stop at their next band.
    m_subject->stop();
    m_overlay->stop();
}

void EditorCanvas::setEdit(const EditSnapshot& edit)
{
    if (edit == m_edit)
        return;
    m_edit = edit;
    refresh();
}

void EditorCanvas::setOriginalAsset(const QString& asset)
{
    if (asset == m_originalAsset)
        return;
    m_originalAsset = asset;
    refresh();
}

void EditorCanvas::setShowsOriginal(bool showsOriginal)
{
    if (showsOriginal == m_showsOriginal)
        return;
    m_showsOriginal = showsOriginal;
    // The comparison cannot be moved: a gesture running when it starts is dropped.
    if (showsOriginal)
        cancelGesture();
    refresh();
}

void EditorCanvas::setDropsLogo(bool dropsLogo)
{
    if (dropsLogo == m_dropsLogo)
        return;
    m_dropsLogo = dropsLogo;
    if (m_dropTargeted) {
        m_backgroundHighlight->setShown(!dropsLogo);
        m_logoHighlight->setShown(dropsLogo);
    }
}

EditRecipe EditorCanvas::shownRecipe() const
{
    return corvia::shownRecipe(m_session->draft(), m_edit);
}

std::optional<LayerRenderer::Request> EditorCanvas::renderedSubject() const
{
    if (m_subject->image().isNull())
        return std::nullopt;
    return m_subject->rendered();
}

QRectF EditorCanvas::canvasRect() const
{
    return fitted(frameCanvas(shownRecipe(), renderedSubject()));
}

QRectF EditorCanvas::fitted(PixelSize frame) const
{
    const QRect offered = contentsRect();
    return fittedCanvas(frame, offered.size()).translated(offered.topLeft());
}

QString EditorCanvas::accessibilityLabel() const
{
    if (m_showsOriginal)
        return QStringLiteral("Original photo");
    return photoDescription(shownRecipe());
}

QString EditorCanvas::accessibilityValue() const
{
    if (m_placement)
        return placementDescription(m_placement->position, m_placement->scale);
    const EditRecipe shown = shownRecipe();
    return placementDescription(shown.position, shown.scale);
}

void EditorCanvas::apply(const EditRecipe& draft)
{
    m_session->setDraft(draft);
    m_session->commit();
}

void EditorCanvas::moveProduct(double dx, double dy)
{
    apply(moved(m_session->draft(), dx, dy));
}

void EditorCanvas::resizeProduct(double delta)
{
    apply(resized(m_session->draft(), delta));
}

void EditorCanvas::centerProduct()
{
    apply(centered(m_session->draft()));
}

void EditorCanvas::refresh()
{
    const EditRecipe shown = shownRecipe();
    m_backdrop->setKey(shown.backgroundAsset);
    m_original->setKey(m_showsOriginal ? std::optional<QString>(m_originalAsset) : std::nullopt);
    requestLayers();
    layoutChildren();
    m_originalPhoto->setImage(m_original->imageFor(m_originalAsset));
    m_originalPhoto->setShown(
        m_showsOriginal && m_original->loaded() && m_original->loaded()->asset == m_originalAsset);
    update();
    announceValue();
}

void EditorCanvas::requestLayers()
{
    // Renders follow the draft only between gestures: during one the picture on screen is moved.
    if (!isVisible() || m_gesture.isRunning())
        return;
    const EditRecipe shown = shownRecipe();
    const int bound = maximumDimension(contentsRect().size(), devicePixelRatioF());
    const LayerRenderer::Request subject = subjectRequest(m_edit, shown, bound);
    if (subject != m_subjectRequest) {
        m_subjectRequest = subject;
        m_subject->request(subject, m_store);
    }
    const std::optional<LayerRenderer::Request> overlay = overlayRequest(shown, bound);
    if (overlay != m_overlayRequest) {
        m_overlayRequest = overlay;
        if (overlay)
            m_overlay->request(*overlay, m_store);
    }
}

void EditorCanvas::layoutChildren()
{
    const QRect area = canvasRect().toAlignedRect();
    for (QWidget* child : { static_cast<QWidget*>(m_originalPhoto), static_cast<QWidget*>(m_backgroundHighlight),
             static_cast<QWidget*>(m_logoHighlight) })
        child->setGeometry(area);
}

void EditorCanvas::announceValue()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(this, accessibilityValue());
    QAccessible::updateAccessibility(&event);
}

void EditorCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const EditRecipe shown = shownRecipe();
    const std::optional<LayerRenderer::Request> rendered = renderedSubject();
    const QRectF area = fitted(frameCanvas(shown, rendered));

    m_shadow.paint(painter, area, devicePixelRatioF());
    QPainterPath clip;
    clip.addRoundedRect(area, CanvasMetrics::cornerRadius, CanvasMetrics::cornerRadius);
    painter.setClipPath(clip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const qreal ratio = devicePixelRatioF();
    CanvasBackground::paint(painter, area, backdropKind(shown, rendered), m_backdrop->imageFor(shown.backgroundAsset),
        palette(), m_backdropPicture);

    if (rendered) {
        // The picture as rendered, moved at once to the live placement or the draft's.
        EditRecipe target = shown;
        if (m_placement) {
            target.position = m_placement->position;
            target.scale = m_placement->scale;
        }
        const CanvasTransform moved = transform(rendered->recipe, target, area.size());
        const QImage& picture = m_subjectPicture.at(m_subject->image(), area.size(), ratio);
        if (moved.scale == 1) {
            // A drag only shifts the picture: copied whole device pixels, it needs no filtering.
            const QPointF corner = area.topLeft() + moved.offset;
            painter.drawImage(QPointF(qRound(corner.x() * ratio) / ratio, qRound(corner.y() * ratio) / ratio), picture);
        } else {
            const QPointF anchor(
                area.left() + moved.anchor.x() * area.width(), area.top() + moved.anchor.y() * area.height());
            painter.save();
            painter.translate(anchor + moved.offset);
            painter.scale(moved.scale, moved.scale);
            painter.translate(-anchor);
            painter.drawImage(area, picture);
            painter.restore();
        }
    }

    const std::optional<LayerRenderer::Request>& overlay = m_overlay->rendered();
    if ((!shown.caption.isEmpty() || shown.logoAsset) && !m_overlay->image().isNull() && overlay
        && overlay->recipe.canvas == frameCanvas(shown, rendered))
        painter.drawImage(area.topLeft(), m_overlayPicture.at(m_overlay->image(), area.size(), ratio));

    if (m_placement)
        AlignmentGuides::paint(painter, area, m_placement->snapsX, m_placement->snapsY, palette());
}

void EditorCanvas::resizeEvent(QResizeEvent*)
{
    requestLayers();
    layoutChildren();
}

void EditorCanvas::showEvent(QShowEvent*)
{
    requestLayers();
    layoutChildren();
}

void EditorCanvas::hideEvent(QHideEvent*)
{
    cancelGesture();
}

bool EditorCanvas::event(QEvent* event)
{
    if (event->type() != QEvent::NativeGesture)
        return QWidget::event(event);
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (m_showsOriginal)
        return QWidget::event(event);
    switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
        gestureChanged(m_gesture.pinchBegin());
        break;
    case Qt::ZoomNativeGesture:
        gestureChanged(m_gesture.pinchUpdate(gesture->value()));
        break;
    case Qt::EndNativeGesture:
        gestureChanged(m_gesture.pinchEnd());
        break;
    default:
        return QWidget::event(event);
    }
    event->accept();
    return true;
}

void EditorCanvas::mousePressEvent(QMouseEvent* event)
{
    // Only the drawn canvas, corners included, takes a gesture; the margins are the shadow's.
    if (event->button() != Qt::LeftButton || m_showsOriginal || !canvasRect().contains(event->position())) {
        QWidget::mousePressEvent(event);
        return;
    }
    gestureChanged(m_gesture.press(event->position()));
}

void EditorCanvas::mouseMoveEvent(QMouseEvent* event)
{
    gestureChanged(m_gesture.move(event->position()));
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        gestureChanged(m_gesture.release());
}

void EditorCanvas::gestureChanged(PlacementGesture::Change change)
{
    switch (change) {
    case PlacementGesture::Change::none:
        return;
    case PlacementGesture::Change::changed:
        setPlacement(placed(m_gesture.value(), canvasRect().size(), m_session->draft()));
        return;
    case PlacementGesture::Change::ended: {
        const Placement final = placed(m_gesture.value(), canvasRect().size(), m_session->draft());
        setPlacement(std::nullopt);
        // Only the end writes the draft; the snap flags are not kept.
        EditRecipe draft = m_session->draft();
        draft.position = final.position;
        draft.scale = final.scale;
        apply(draft);
        requestLayers();
        return;
    }
    }
}

void EditorCanvas::cancelGesture()
{
    if (!m_gesture.cancel())
        return;
    setPlacement(std::nullopt);
    requestLayers();
}

void EditorCanvas::setPlacement(const std::optional<Placement>& placement)
{
    if (placement == m_placement)
        return;
    if (alignmentTurnedOn(m_placement, placement))
        InterfaceComponents::SensoryFeedback::current().aligned();
    m_placement = placement;
    update();
    announceValue();
    emit placementChanged();
}

void EditorCanvas::keyPressEvent(QKeyEvent* event)
{
    // Keys work while the original is shown too; they neither snap nor show guides.
    const std::optional<EditRecipe> nudge = nudged(m_session->draft(), event->key(), event->modifiers());
    if (!nudge) {
        QWidget::keyPressEvent(event);
        return;
    }
    apply(*nudge);
    event->accept();
}

void EditorCanvas::setDropTargeted(bool targeted)
{
    if (targeted == m_dropTargeted)
        return;
    m_dropTargeted = targeted;
    m_backgroundHighlight->setShown(targeted && !m_dropsLogo);
    m_logoHighlight->setShown(targeted && m_dropsLogo);
}

void EditorCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    // Refused content never comes back as a move; accepted content is checked for its position
    // on every move, since only the drawn canvas takes a drop.
    if (photoFileUrls(*event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    dragMoveEvent(event);
}

void EditorCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    const bool inside = canvasRect().contains(event->position());
    if (inside)
        event->acceptProposedAction();
    else
        event->ignore();
    setDropTargeted(inside);
}

void EditorCanvas::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropTargeted(false);
}

void EditorCanvas::dropEvent(QDropEvent* event)
{
    setDropTargeted(false);
    const std::optional<QString> image = firstDroppedImage(photoFileUrls(*event->mimeData()));
    if (!image || !canvasRect().contains(event->position())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    receiveDrop(*image);
}

void EditorCanvas::receiveDrop(const QString& path)
{
    // The tool of the moment of the drop decides, whatever tool is chosen before the step runs.
    const PhotoStore::Overlay overlay = m_dropsLogo ? PhotoStore::Overlay::logo : PhotoStore::Overlay::background;
    QString copy;
    try {
        const ReceivedPhotos received = ReceivedPhotos::fromImage(path);
        copy = received.files.value(0);
    } catch (const std::exception& error) {
        m_store.setErrorMessage(QString::fromUtf8(error.what()));
        return;
    }
    if (!copy.isEmpty())
        importDropped(m_session, copy, overlay);
}

} // namespace corvia
