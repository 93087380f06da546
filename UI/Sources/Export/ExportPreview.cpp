/*
 * Shows the export preview panel: a centred spinner while there is no image, otherwise a child
 * widget that draws the image in a rounded rectangle over a soft shadow. ExportPreview holds the
 * image, transparency and ready state. setImage swaps the fade and the spinner only when an image
 * appears or disappears. place() sizes the picture widget to the fitted image area plus the
 * shadow's margins, and paintEvent removes those margins again to find where to draw.
 */
#include "ExportPreview.h"

#include "ActivitySpinner.h"
#include "Checkerboard.h"
#include "FadeTransition.h"

#include <QPainter>
#include <QPainterPath>

namespace corvia {

namespace {

// The picture element: the shadow, then the checkerboard when asked for and the image, clipped
// to the rounded rectangle. The widget reaches past the picture by the shadow's room.
class PreviewPicture : public QWidget {
public:
    // The preview passed in is also the parent, so the reference stays valid for as long as this
    // child exists.
    explicit PreviewPicture(const ExportPreview& preview, QWidget* parent)
        : QWidget(parent)
        , m_preview(preview)
    {
    }

    static QMargins shadowRoom()
    {
        const int side = ExportPreview::shadowRadius;
        // The shadow is shifted down, so there is less room above than below: radius 12 and offset
        // 4 give left 12, top 8, right 12, bottom 16.
        return { side, side - ExportPreview::shadowOffset, side, side + ExportPreview::shadowOffset };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_preview.image())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Removing the margins gives back the rectangle that pictureArea computed before place()
        // added them.
        const QRectF area = QRectF(rect()).marginsRemoved(shadowRoom());
        paintShadow(painter, area);

        // The clip is set only after the shadow is drawn, so the shadow spills outside the rounded
        // rectangle while the checkerboard and image stay inside it.
        QPainterPath clip;
        clip.addRoundedRect(area, ExportPreview::cornerRadius, ExportPreview::cornerRadius);
        painter.setClipPath(clip);
        if (m_preview.transparent())
            Checkerboard::paint(painter, area, ExportPreview::checkerSquare, palette());
        painter.drawImage(area, *m_preview.image());
    }

private:
    // A soft shadow: rings growing outwards from the picture, each a little fainter, adding up
    // to the shadow's opacity under the picture.
    static void paintShadow(QPainter& painter, const QRectF& area)
    {
        // One ring per pixel of radius, each with opacity 0.12 / 12 = 0.01. Under the picture all
        // 12 rings overlap to about 0.12, while the outermost pixel gets only 0.01.
        const int rings = ExportPreview::shadowRadius;
        const QRectF shadow = area.translated(0, ExportPreview::shadowOffset);
        painter.setPen(Qt::NoPen);
        for (int ring = rings; ring >= 1; --ring) {
            QColor colour(Qt::black);
            colour.setAlphaF(ExportPreview::shadowOpacity / rings);
            painter.setBrush(colour);
            const qreal grow = ring;
            // The corner radius grows along with each ring, so every ring's curve stays concentric
            // with the picture's corners.
            painter.drawRoundedRect(shadow.adjusted(-grow, -grow, grow, grow), ExportPreview::cornerRadius + grow,
                ExportPreview::cornerRadius + grow);
        }
    }

    const ExportPreview& m_preview;
};

} // namespace

ExportPreview::ExportPreview(QWidget* parent)
    : QWidget(parent)
    , m_picture(new PreviewPicture(*this, this))
    , m_spinner(new InterfaceComponents::ActivitySpinner(InterfaceComponents::ActivitySpinner::regularSide, this))
    , m_pictureFade(new InterfaceComponents::FadeTransition(
          m_picture, { .delayIn = 0, .durationIn = fadeDuration, .durationOut = fadeDuration }))
{
    setFixedHeight(panelHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_picture->setObjectName(previewIdentifier());
    m_picture->setAccessibleName(QStringLiteral("Exported photo"));
    m_picture->setFocusPolicy(Qt::NoFocus);
    m_spinner->setAccessibleName(QString());
    place();
}

QWidget* ExportPreview::spinner() const
{
    return m_spinner;
}

void ExportPreview::setImage(const std::optional<QImage>& image)
{
    const bool hadImage = m_image.has_value();
    // A null image counts as no image, so the spinner keeps showing.
    m_image = image && !image->isNull() ? image : std::nullopt;
    // Replacing one image with another leaves the fade and spinner alone; only a change between
    // having and not having an image toggles them.
    if (hadImage != m_image.has_value()) {
        m_pictureFade->setShown(m_image.has_value());
        m_spinner->setVisible(!m_image);
    }
    place();
    m_picture->update();
}

void ExportPreview::setTransparent(bool transparent)
{
    if (m_transparent == transparent)
        return;
    m_transparent = transparent;
    m_picture->update();
}

void ExportPreview::setReady(bool ready)
{
    m_ready = ready;
    // Only the picture's object name changes, switching the identifier between the ready and
    // preview ones.
    m_picture->setObjectName(ready ? readyIdentifier() : previewIdentifier());
}

QRect ExportPreview::pictureArea(const QSize& panel, const QSize& image)
{
    // The shadow needs room of its own inside the panel, or the panel's edges would cut it off.
    const QRect space = QRect(0, verticalMargin, panel.width(), panel.height() - 2 * verticalMargin)
                            .marginsRemoved(PreviewPicture::shadowRoom());
    if (image.isEmpty() || space.isEmpty())
        return {};
    // For example, a 600×340 panel leaves a 576×300 space at (12, 16); a 4000×3000 image scales by
    // 0.1 to 400×300 and is centred in that space.
    const QSize fitted = image.scaled(space.size(), Qt::KeepAspectRatio);
    QRect area(QPoint(), fitted);
    area.moveCenter(space.center());
    return area;
}

void ExportPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void ExportPreview::place()
{
    // The spinner is centred at its preferred size; the picture widget is resized only while there
    // is an image.
    QRect spinnerArea(QPoint(), m_spinner->sizeHint());
    spinnerArea.moveCenter(rect().center());
    m_spinner->setGeometry(spinnerArea);
    if (m_image)
        m_picture->setGeometry(pictureArea(size(), m_image->size()).marginsAdded(PreviewPicture::shadowRoom()));
}

} // namespace corvia
