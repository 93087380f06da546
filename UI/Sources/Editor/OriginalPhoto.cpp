/*
 * An overlay widget that paints a stored image, fitted into its rounded area over the palette's
 * base colour, with a caption capsule in its corner. setImage stores the image and repaints.
 * setShown and isShown pass through to the fade transition made in the constructor.
 */
#include "OriginalPhoto.h"

#include "CanvasPlacement.h"
#include "FadeTransition.h"
#include "FloatingCapsule.h"
#include "TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace corvia {

OriginalPhoto::OriginalPhoto(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("corvia.editor.original"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(labelHorizontalInset, labelVerticalInset, labelHorizontalInset, labelVerticalInset);
    auto* title = new QLabel(QStringLiteral("Original"));
    QFont font = InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::caption);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    row->addWidget(title);
    m_label = InterfaceComponents::floatingCapsule(content);
    // The capsule is built around a parentless content widget, then moved into this overlay, sized
    // to its content and placed labelMargin from the top left.
    m_label->setParent(this);
    m_label->adjustSize();
    m_label->move(labelMargin, labelMargin);

    m_fade = new InterfaceComponents::FadeTransition(this, { 0, 200, 150 });
}

void OriginalPhoto::setImage(const QImage& image)
{
    // Images that share data have the same cache key, so setting the same image again skips the
    // repaint.
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    update();
}

void OriginalPhoto::setShown(bool shown)
{
    m_fade->setShown(shown);
}

bool OriginalPhoto::isShown() const
{
    return m_fade->isShown();
}

void OriginalPhoto::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    QPainterPath clip;
    clip.addRoundedRect(area, CanvasMetrics::cornerRadius, CanvasMetrics::cornerRadius);
    painter.setClipPath(clip);
    painter.fillRect(area, palette().color(QPalette::Base));
    if (m_image.isNull())
        return;
    // The aspect ratio is kept: a 4000 by 3000 photo in an 800 by 400 area is drawn 533 by 400,
    // with about 133 pixels of backdrop on each side.
    QRectF target(QPointF(), QSizeF(m_image.size()).scaled(area.size(), Qt::KeepAspectRatio));
    target.moveCenter(area.center());
    painter.drawImage(target, m_image);
}

} // namespace corvia
