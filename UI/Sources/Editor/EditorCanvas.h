#pragma once

#include "CanvasImageLoader.h"
#include "CanvasLayers.h"
#include "CanvasPlacement.h"
#include "EditSnapshot.h"
#include "LayerRenderer.h"
#include "PlacementGesture.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace InterfaceComponents {
class DropHighlight;
}

namespace corvia {

class EditorSession;
class OriginalPhoto;
class PhotoStore;

// The live preview in the middle of the editor for every tool but the brushes: the photo as it
// will be exported, drawn as a stack of the backdrop, the product (the subject layer) and the
// caption and logo (the overlay layer), in a canvas of the recipe's shape fitted into the widget.
// The two layers are rendered by two LayerRenderers at a size that follows the widget and the
// display in 256-pixel steps; backdrop and original photo are decoded by two keyed loaders.
//
// The user places the product by dragging and pinching (snapping to the centre lines), by the
// arrow, "+", "=" and "-" keys and by accessibility actions; a dropped image file becomes the
// background picture or, with the brand tool, the logo; while the window compares, the untouched
// photo covers the canvas. The canvas never writes to the store: it changes the session's draft
// and commits it, or queues a session step. While a gesture runs it only moves the picture on
// screen; the draft, the commit and new renders wait for the gesture's end.
//
// GUI thread only. The renderers, loaded pictures and drop state live as long as the widget.
class EditorCanvas : public QWidget {
    Q_OBJECT

public:
    EditorCanvas(PhotoStore& store, std::shared_ptr<EditorSession> session, EditSnapshot edit, QString originalAsset,
        bool showsOriginal, bool dropsLogo, QWidget* parent = nullptr);
    ~EditorCanvas() override;

    static QString accessibilityHint() { return QStringLiteral("Drag to move the product and pinch to resize it."); }
    static QString dropTitle(bool logo)
    {
        return logo ? QStringLiteral("Drop to use as the logo") : QStringLiteral("Drop to use as the background");
    }

    // The inputs the editor stage sets each time it lays out the canvas; an equal value changes
    // nothing.
    void setEdit(const EditSnapshot& edit);
    void setOriginalAsset(const QString& asset);
    void setShowsOriginal(bool showsOriginal);
    void setDropsLogo(bool dropsLogo);

    const EditSnapshot& edit() const { return m_edit; }
    bool showsOriginal() const { return m_showsOriginal; }
    bool dropsLogo() const { return m_dropsLogo; }
    EditorSession& session() const { return *m_session; }

    // The recipe the canvas shows, describes and requests (see shownRecipe()).
    EditRecipe shownRecipe() const;
    // Where the canvas is drawn inside the widget: fitted into the contents rectangle, the area
    // offered to it; the margins around it hold the shadow.
    QRectF canvasRect() const;
    // The live result of a drag or pinch; none while no gesture runs.
    const std::optional<Placement>& placement() const { return m_placement; }
    bool isDropTargeted() const { return m_dropTargeted; }

    // The accessibility label and value; the canvas is one accessibility element.
    QString accessibilityLabel() const;
    QString accessibilityValue() const;

    // The product steps of the keys and accessibility actions: each changes the draft and
    // commits it. Named so as not to hide QWidget's own move and resize.
    void moveProduct(double dx, double dy);
    void resizeProduct(double delta);
    void centerProduct();

    const LayerRenderer& subjectRenderer() const { return *m_subject; }
    const LayerRenderer& overlayRenderer() const { return *m_overlay; }
    const CanvasImageLoader& backdropLoader() const { return *m_backdrop; }
    const CanvasImageLoader& originalLoader() const { return *m_original; }

signals:
    // The live placement changed (a gesture moved, started or ended).
    void placementChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The subject renderer's request while it has a picture to show, else none.
    std::optional<LayerRenderer::Request> renderedSubject() const;
    QRectF fitted(PixelSize frame) const;
    // Everything that follows the shown recipe: layer requests, backdrop key, children, repaint.
    void refresh();
    void requestLayers();
    void layoutChildren();
    void gestureChanged(PlacementGesture::Change change);
    void setPlacement(const std::optional<Placement>& placement);
    void cancelGesture();
    void setDropTargeted(bool targeted);
    void apply(const EditRecipe& draft);
    void receiveDrop(const QString& path);
    void announceValue();

    PhotoStore& m_store;
    std::shared_ptr<EditorSession> m_session;
    EditSnapshot m_edit;
    QString m_originalAsset;
    bool m_showsOriginal;
    bool m_dropsLogo;

    std::shared_ptr<LayerRenderer> m_subject;
    std::shared_ptr<LayerRenderer> m_overlay;
    // The last requests passed to each renderer, so a request goes out only when it changes.
    std::optional<LayerRenderer::Request> m_subjectRequest;
    std::optional<LayerRenderer::Request> m_overlayRequest;
    CanvasImageLoader* m_backdrop;
    CanvasImageLoader* m_original;

    PlacementGesture m_gesture;
    std::optional<Placement> m_placement;
    bool m_dropTargeted = false;
    CanvasShadow m_shadow;
    FittedPicture m_backdropPicture;
    FittedPicture m_subjectPicture;
    FittedPicture m_overlayPicture;

    OriginalPhoto* m_originalPhoto;
    InterfaceComponents::DropHighlight* m_backgroundHighlight;
    InterfaceComponents::DropHighlight* m_logoHighlight;
};

} // namespace corvia
