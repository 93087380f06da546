#include "BrushCanvas.h"

#include "ActivitySpinner.h"
#include "CanvasImageLoader.h"
#include "CanvasPlacement.h"
#include "Checkerboard.h"
#include "EditorSession.h"
#include "PhotoStore.h"
#include "TextStyle.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvia {

namespace {

QPointF scaled(const PhotoPoint& point, QSizeF size)
{
    return QPointF(point.x * size.width(), point.y * size.height());
}

// A unit coordinate of the pointer: inside 0...1, with a value that is not a number (a layer of
// no size) taken as 0.
double unit(double value)
{
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

} // namespace

BrushCanvas::BrushCanvas(PhotoStore& store, std::shared_ptr<EditorSession> session, QString source, BrushMode mode,
    double radius, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_session(std::move(session))
    , m_source(std::move(source))
    , m_mode(mode)
    , m_radius(radius)
    , m_loader(new CanvasImageLoader(store, CanvasImageLoader::Kind::painted, this))
    , m_spinner(new InterfaceComponents::ActivitySpinner(InterfaceComponents::ActivitySpinner::regularSide, this))
{
    // The hover ring follows the pointer without a button held.
    setMouseTracking(true);
    // A click takes the keyboard, so Escape reaches a drag in progress.
    setFocusPolicy(Qt::StrongFocus);
    // A widget cannot paint beyond its bounds, so the shadow's reach stays free around the image.
    setContentsMargins(CanvasMetrics::shadowMarginSide, CanvasMetrics::shadowMarginTop, CanvasMetrics::shadowMarginSide,
        CanvasMetrics::shadowMarginBottom);

    connect(m_loader, &CanvasImageLoader::loadedChanged, this, &BrushCanvas::imageLoaded);
    connect(m_session.get(), &EditorSession::isWorkingChanged, this, &BrushCanvas::workingChanged);
    m_loader->setKey(m_source);
    showState();
}

BrushCanvas::~BrushCanvas() = default;

QString BrushCanvas::paintedAsset(const EditSnapshot& edit, BrushMode mode)
{
    if (mode == BrushMode::heal || !edit.cutoutAsset)
        return edit.workingAsset;
    return *edit.cutoutAsset;
}

QPainterPath BrushCanvas::stroke(const QList<PhotoPoint>& points, QSizeF size)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(scaled(points.first(), size));
    for (qsizetype index = 1; index < points.size(); ++index)
        path.lineTo(scaled(points[index], size));
    return path;
}

const QImage& BrushCanvas::StrokeLayer::of(const QList<PhotoPoint>& points, QSizeF size, qreal ratio, const QPen& pen)
{
    if (points.isEmpty()) {
        reset();
        return m_image;
    }
    const bool redraw = m_count == 0 || points.size() < m_count || size != m_size || ratio != m_ratio || pen != m_pen;
    qsizetype from = m_count - 1;
    if (redraw) {
        const QSize pixels(qCeil(size.width() * ratio), qCeil(size.height() * ratio));
        if (pixels.isEmpty()) {
            reset();
            return m_image;
        }
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(ratio);
        m_image.fill(Qt::transparent);
        from = 0;
    }
    if (redraw || points.size() > m_count) {
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (points.size() == 1) {
            // A click: a path of only a start point strokes nothing, so the round cap is drawn
            // as the dot the brush leaves there.
            painter.setPen(Qt::NoPen);
            painter.setBrush(pen.color());
            painter.drawEllipse(scaled(points.first(), size), pen.widthF() / 2, pen.widthF() / 2);
        } else {
            // Round caps make the segments added to a stroke join it as a round join would.
            painter.setPen(pen);
            painter.drawPath(stroke(points.mid(from), size));
        }
    }
    m_count = points.size();
    m_size = size;
    m_ratio = ratio;
    m_pen = pen;
    return m_image;
}

void BrushCanvas::StrokeLayer::reset()
{
    m_image = QImage();
    m_count = 0;
}

void BrushCanvas::setSource(const QString& source)
{
    if (source == m_source)
        return;
    m_source = source;
    m_loader->setKey(source);
}

void BrushCanvas::setMode(BrushMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    showState();
}

void BrushCanvas::setRadius(double radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
}

bool BrushCanvas::hasImage() const
{
    return m_loader->loaded().has_value();
}

std::optional<QString> BrushCanvas::loaded() const
{
    if (!m_loader->loaded())
        return std::nullopt;
    return m_loader->loaded()->asset;
}

QRectF BrushCanvas::imageRect() const
{
    if (!hasImage())
        return {};
    const QImage& image = m_loader->loaded()->image;
    const QRect offered = contentsRect();
    return fittedCanvas(PixelSize { image.width(), image.height() }, offered.size()).translated(offered.topLeft());
}

qreal BrushCanvas::strokeWidth() const
{
    const QRectF area = imageRect();
    return 2 * m_radius * std::min(area.width(), area.height());
}

void BrushCanvas::imageLoaded()
{
    // The new image holds the result of the stroke handed over, if it has come in.
    m_submitted.clear();
    m_faded.reset();
    showState();
    update();
}

void BrushCanvas::workingChanged()
{
    // A step that left the shown image current (it failed, was cancelled or changed nothing)
    // brings no new image, so the faded stroke goes when the session is idle again.
    if (m_session->isWorking() || loaded() != m_source)
        return;
    m_submitted.clear();
    m_faded.reset();
    update();
}

void BrushCanvas::showState()
{
    const bool shown = hasImage();
    m_spinner->setVisible(!shown);
    // While the progress indicator shows, the canvas carries no label, hint or identifier.
    setObjectName(shown ? identifier() : QString());
    setAccessibleName(shown
            ? (m_mode == BrushMode::heal ? QStringLiteral("Retouch canvas") : QStringLiteral("Edges canvas"))
            : QString());
    setAccessibleDescription(shown ? accessibilityHint() : QString());
}

void BrushCanvas::addPoint(QPointF position)
{
    if (m_session->isWorking() || m_store.isBusy())
        return;
    const QRectF area = imageRect();
    if (area.isEmpty())
        return;
    m_points.append(PhotoPoint {
        unit((position.x() - area.left()) / area.width()), unit((position.y() - area.top()) / area.height()) });
    update();
}

void BrushCanvas::submit()
{
    m_dragging = false;
    if (m_points.isEmpty())
        return;
    m_submitted = std::exchange(m_points, {});
    m_drawing.reset();
    m_faded.reset();
    // Radius and mode as they are at release: a size changed during the drag applies.
    const BrushStroke stroke { m_submitted, m_radius, m_mode };
    m_session->perform([weak = std::weak_ptr<EditorSession>(m_session), stroke]() -> std::optional<OperationHandle> {
        const std::shared_ptr<EditorSession> session = weak.lock();
        if (!session)
            return std::nullopt;
        return session->store().brush(stroke, session->projectId());
    });
    update();
}

void BrushCanvas::cancelStroke()
{
    m_dragging = false;
    if (m_points.isEmpty())
        return;
    m_points.clear();
    m_drawing.reset();
    update();
}

void BrushCanvas::setHover(std::optional<QPointF> hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    update();
}

bool BrushCanvas::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::UngrabMouse:
    case QEvent::WindowDeactivate:
    case QEvent::TouchCancel:
        cancelStroke();
        break;
    case QEvent::ShortcutOverride:
        // Escape during a stroke cancels the stroke; the window's own use of it waits.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_dragging)
            event->accept();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void BrushCanvas::mousePressEvent(QMouseEvent* event)
{
    // Only the image takes a stroke; the margins around it are the shadow's.
    if (event->button() != Qt::LeftButton || !imageRect().contains(event->position())) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press while a drag still counts as running means its release went elsewhere: that drag
    // is dropped, never joined to this one.
    m_points.clear();
    m_drawing.reset();
    m_dragging = true;
    addPoint(event->position());
    event->accept();
}

void BrushCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QRectF area = imageRect();
    setHover(
        area.contains(event->position()) ? std::optional<QPointF>(event->position() - area.topLeft()) : std::nullopt);
    if (!m_dragging)
        return;
    if (!(event->buttons() & Qt::LeftButton)) {
        // The button came up where this canvas did not see it (a grab taken away).
        cancelStroke();
        return;
    }
    addPoint(event->position());
}

void BrushCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging)
        submit();
}

void BrushCanvas::leaveEvent(QEvent*)
{
    setHover(std::nullopt);
}

void BrushCanvas::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_dragging) {
        cancelStroke();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BrushCanvas::focusOutEvent(QFocusEvent* event)
{
    cancelStroke();
    QWidget::focusOutEvent(event);
}

void BrushCanvas::hideEvent(QHideEvent*)
{
    cancelStroke();
    setHover(std::nullopt);
}

void BrushCanvas::resizeEvent(QResizeEvent*)
{
    const QSize side = m_spinner->sizeHint();
    m_spinner->setGeometry(QRect(rect().center() - QPoint(side.width() / 2, side.height() / 2), side));
}

QPen BrushCanvas::strokePen() const
{
    QPen pen(InterfaceComponents::tintColor(palette()), strokeWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(BrushMetrics::miterLimit);
    return pen;
}

void BrushCanvas::paintEvent(QPaintEvent*)
{
    if (!hasImage())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = imageRect();
    const qreal ratio = devicePixelRatioF();

    m_shadow.paint(painter, area, ratio);
    QPainterPath clip;
    clip.addRoundedRect(area, CanvasMetrics::cornerRadius, CanvasMetrics::cornerRadius);
    painter.setClipPath(clip);
    Checkerboard::paint(painter, area, CanvasMetrics::checkerSquare, palette());
    // Picture and strokes go on whole device pixels, so neither needs filtering.
    const QPointF corner(qRound(area.left() * ratio) / ratio, qRound(area.top() * ratio) / ratio);
    painter.drawImage(corner, m_picture.at(m_loader->loaded()->image, area.size(), ratio));

    const QPen pen = strokePen();
    const QImage& faded = m_faded.of(m_submitted, area.size(), ratio, pen);
    if (!faded.isNull()) {
        painter.setOpacity(BrushMetrics::submittedOpacity);
        painter.drawImage(corner, faded);
        painter.setOpacity(1);
    }
    if (m_hover && m_points.isEmpty()) {
        const QPointF centre = area.topLeft() + *m_hover;
        const qreal radius = strokeWidth() / 2;
        painter.setBrush(Qt::NoBrush);
        // Both rings lie inside the circle's edge.
        QColor dark(Qt::black);
        dark.setAlphaF(BrushMetrics::ringDarkOpacity);
        painter.setPen(QPen(dark, BrushMetrics::ringDarkWidth));
        const qreal darkRadius = std::max<qreal>(radius - BrushMetrics::ringDarkWidth / 2, 0);
        painter.drawEllipse(centre, darkRadius, darkRadius);
        painter.setPen(QPen(Qt::white, BrushMetrics::ringLightWidth));
        const qreal lightRadius = std::max<qreal>(radius - BrushMetrics::ringLightWidth / 2, 0);
        painter.drawEllipse(centre, lightRadius, lightRadius);
    }
    const QImage& drawing = m_drawing.of(m_points, area.size(), ratio, pen);
    if (!drawing.isNull()) {
        painter.setOpacity(BrushMetrics::drawingOpacity);
        painter.drawImage(corner, drawing);
    }
}

} // namespace corvia
