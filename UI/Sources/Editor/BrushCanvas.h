#pragma once

#include "BrushStroke.h"
#include "CanvasLayers.h"
#include "EditSnapshot.h"

#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QWidget>

#include <memory>
#include <optional>

namespace InterfaceComponents {
class ActivitySpinner;
}

namespace corvia {

class CanvasImageLoader;
class EditorSession;
class PhotoStore;

// The fixed values of the brush canvas; distances in drawn points.
namespace BrushMetrics {
inline constexpr qreal drawingOpacity = 0.5;
inline constexpr qreal submittedOpacity = 0.3;
inline constexpr qreal miterLimit = 10;
// The hover ring: a light ring over a wider dark one, both inside the circle's edge.
inline constexpr qreal ringLightWidth = 1.5;
inline constexpr qreal ringDarkWidth = 3;
inline constexpr qreal ringDarkOpacity = 0.5;
} // namespace BrushMetrics

// The surface of the two brush tools (retouch heals the working photo, edges erases from or
// restores to the cut-out). It shows one image of the photo, draws the stroke the user drags over
// it, and on release queues that stroke as one session step of the store's brush operation. The
// stroke handed over stays drawn, faded, until the image holding its result is on screen, or
// until the session goes idle while the image shown is already the current one (the step failed
// or changed nothing).
//
// Points are taken only while the session is not working and the store is not busy, so no stroke
// is drawn over an image that is about to change. A drag the system or the user cancels (the
// mouse grab lost, the window deactivated, the focus taken away, Escape, the canvas hidden) drops
// its points and queues nothing, so the next drag starts clean.
//
// GUI thread only.
class BrushCanvas : public QWidget {
    Q_OBJECT

public:
    BrushCanvas(PhotoStore& store, std::shared_ptr<EditorSession> session, QString source, BrushMode mode,
        double radius, QWidget* parent = nullptr);
    ~BrushCanvas() override;

    static QString accessibilityHint()
    {
        return QStringLiteral("Drag over the area to change. Use Undo to remove the last stroke.");
    }
    static QString identifier() { return QStringLiteral("corvia.brush.canvas"); }

    // The image a brush in `mode` paints on: the working photo for healing or while the photo
    // has no cut-out, else the cut-out (the image the store applies the stroke to).
    static QString paintedAsset(const EditSnapshot& edit, BrushMode mode);

    // The path through unit points drawn at `size`: a move to the first point, then a line to
    // each further one. No points give an empty path, one point a path of only its start.
    static QPainterPath stroke(const QList<PhotoPoint>& points, QSizeF size);

    // The inputs the editor stage sets each time it lays out the canvas; an equal value changes
    // nothing. Mode and radius apply to the stroke being drawn at once and are sent as they are
    // at release.
    void setSource(const QString& source);
    void setMode(BrushMode mode);
    void setRadius(double radius);
    const QString& source() const { return m_source; }
    BrushMode mode() const { return m_mode; }
    double radius() const { return m_radius; }

    // An image is shown (until the first one is decoded only a progress indicator shows).
    bool hasImage() const;
    // The asset the image shown was decoded from.
    std::optional<QString> loaded() const;
    const QList<PhotoPoint>& points() const { return m_points; }
    const QList<PhotoPoint>& submitted() const { return m_submitted; }
    // The pointer over the image, in the image's drawn coordinates.
    const std::optional<QPointF>& hover() const { return m_hover; }
    // Where the image is drawn inside the widget; empty while no image is shown.
    QRectF imageRect() const;
    // The drawn width of a stroke and the diameter of the hover ring.
    qreal strokeWidth() const;
    const CanvasImageLoader& loader() const { return *m_loader; }

    // Drops the drag in progress: its points go and nothing is queued.
    void cancelStroke();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // A stroke drawn once, opaque, into an image of device pixels, and extended segment by
    // segment as points are added; the image is then laid over the photo at the stroke's opacity.
    // Stroking the whole path of a long stroke on every frame costs far more than a frame, and an
    // opaque layer keeps the parts where the stroke crosses itself from darkening. reset() when
    // the list is replaced or emptied.
    class StrokeLayer {
    public:
        // Null for no points or a layer of no pixels.
        const QImage& of(const QList<PhotoPoint>& points, QSizeF size, qreal ratio, const QPen& pen);
        void reset();

    private:
        QImage m_image;
        qsizetype m_count = 0;
        QSizeF m_size;
        qreal m_ratio = 0;
        QPen m_pen;
    };

    void imageLoaded();
    void workingChanged();
    void addPoint(QPointF position);
    void submit();
    void setHover(std::optional<QPointF> hover);
    void showState();
    QPen strokePen() const;

    PhotoStore& m_store;
    std::shared_ptr<EditorSession> m_session;
    QString m_source;
    BrushMode m_mode;
    double m_radius;

    CanvasImageLoader* m_loader;
    InterfaceComponents::ActivitySpinner* m_spinner;
    QList<PhotoPoint> m_points;
    QList<PhotoPoint> m_submitted;
    std::optional<QPointF> m_hover;
    // A press on the image started a drag that has neither ended nor been cancelled.
    bool m_dragging = false;

    CanvasShadow m_shadow;
    FittedPicture m_picture;
    StrokeLayer m_drawing;
    StrokeLayer m_faded;
};

} // namespace corvia
