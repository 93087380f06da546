/*
 * Draws the feedback form's attachment strip and owns its discard dialog. The strip is a
 * sideways-scrolling row of tiles, one per report attachment, plus a spinner tile while
 * attachments are pending. AttachmentStrip listens to the report's attachment, pending and stage
 * signals and rebuilds every tile from scratch on each of them. Each AttachmentThumbnail sizes its
 * picture with thumbnailPictureWidth, crops the thumbnail to that shape and lays out a picture
 * button, a one-pixel divider and a remove button; a video with a known duration gets a VideoBadge
 * over the bottom of its picture. DiscardConfirmation opens or closes its dialog as the report's
 * isConfirmingDiscard flag changes, and clears the flag when the dialog finishes.
 */
#include "FeedbackAttachmentStrip.h"

#include "ActivitySpinner.h"
#include "FeedbackCopy.h"
#include "FeedbackFormComponents.h"
#include "FeedbackPreparation.h"
#include "SystemSymbol.h"
#include "TextStyle.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QtMath>

namespace SkerrowUI {

using namespace AttachmentStripMetrics;
using InterfaceComponents::SystemSymbol;

namespace {

// The desktop has no "video" symbol: a camera body with its lens cone, outlined or filled.
void paintCamera(QPainter& painter, const QRectF& box, const QColor& color, bool filled)
{
    // Everything is drawn in the largest square centred in `box`, so a box that is not square
    // never stretches the symbol.
    const qreal side = std::min(box.width(), box.height());
    const QRectF square(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // The body fills the left two thirds of the square and its middle 56% of height. The lens is a
    // trapezoid from just right of the body out to the square's right edge.
    const QRectF body(square.left(), square.top() + side * 0.22, side * 0.66, side * 0.56);
    QPainterPath lens;
    lens.moveTo(body.right() + side * 0.04, body.center().y() - side * 0.08);
    lens.lineTo(square.right(), body.top() + side * 0.02);
    lens.lineTo(square.right(), body.bottom() - side * 0.02);
    lens.lineTo(body.right() + side * 0.04, body.center().y() + side * 0.08);
    lens.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
    } else {
        // The outline width grows with the symbol, e.g. 1.5 at side 21, and is never thinner than
        // one pixel.
        painter.setPen(QPen(color, std::max<qreal>(1, side / 14)));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawRoundedRect(body, side * 0.1, side * 0.1);
    painter.drawPath(lens);
    painter.restore();
}

// The picture: the cropped thumbnail stretched to its frame, or the kind's symbol, clipped to a
// shape rounded on the left only (the tile's right side is the remove button).
class PictureButton : public QAbstractButton {
public:
    PictureButton(QImage picture, FeedbackMedia::Kind kind, QSize frame, QWidget* parent)
        : QAbstractButton(parent)
        , m_picture(std::move(picture))
        , m_kind(kind)
    {
        setFixedSize(frame);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    // The clip path starts at the top-right corner, runs left along the top, rounds the two left
    // corners with quadratic curves and closes straight up the right side.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame = rect();
        QPainterPath shape;
        shape.moveTo(frame.topRight());
        shape.lineTo(frame.left() + cornerRadius, frame.top());
        shape.quadTo(frame.topLeft(), QPointF(frame.left(), frame.top() + cornerRadius));
        shape.lineTo(frame.left(), frame.bottom() - cornerRadius);
        shape.quadTo(frame.bottomLeft(), QPointF(frame.left() + cornerRadius, frame.bottom()));
        shape.lineTo(frame.bottomRight());
        shape.closeSubpath();
        painter.setClipPath(shape);
        // With no thumbnail, a symbol no larger than 40% of the height or 60% of the width is
        // centred in the frame. Video gets the camera outline; every other kind gets the photo
        // symbol.
        if (!m_picture.isNull()) {
            painter.drawImage(frame, m_picture);
        } else {
            const QColor muted = InterfaceComponents::secondaryTextColor(palette());
            const qreal side = std::min<qreal>(frame.height() * 0.4, frame.width() * 0.6);
            const QRectF box(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
            if (m_kind == FeedbackMedia::Kind::video)
                paintCamera(painter, box, muted, false);
            else
                SystemSymbol::paint(painter, box, QStringLiteral("photo"), muted);
        }
        // The focus ring strokes the same path that clips the painting, so only the inner half of
        // its 2-pixel pen shows.
        if (hasFocus()) {
            painter.setPen(QPen(InterfaceComponents::tintColor(palette()), 2));
            painter.drawPath(shape);
        }
    }

private:
    QImage m_picture;
    FeedbackMedia::Kind m_kind;
};

class RemoveButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor color = InterfaceComponents::secondaryTextColor(palette());
        // A disabled button, which happens while the report is not editing, draws the cross at 40%
        // of its usual alpha.
        if (!isEnabled())
            color.setAlphaF(color.alphaF() * 0.4f);
        // The symbol box is always removeSymbolSize square, centred in whatever size the button
        // has.
        const QRectF box(QPointF(0, 0), QSizeF(removeSymbolSize, removeSymbolSize));
        SystemSymbol::paint(painter, box.translated(rect().center() - box.center()), QStringLiteral("xmark"), color,
            SystemSymbol::Weight::semibold);
    }
};

} // namespace

// Keeps the picture's aspect ratio, clamped to between 0.4 and 2 times the height. At height 72, a
// 1000x3000 picture gives 24, which is raised to 28.8. A 4000x1000 picture gives 288, which is
// capped at 144. A 3000x4000 video gives 54, which is raised to 64. The video minimum is applied
// last, so at small heights it beats the upper bound: at height 20 the cap is 40, then the video
// rule makes it 64.
qreal thumbnailPictureWidth(qreal height, QSizeF pixelSize, FeedbackMedia::Kind kind)
{
    // Written as a negated comparison so that a NaN height, as well as zero or negative, falls
    // back to a square.
    if (!(pixelSize.height() > 0))
        return height;
    qreal width = height * pixelSize.width() / pixelSize.height();
    if (width <= narrowestShare * height)
        width = narrowestShare * height;
    if (widestShare * height < width)
        width = widestShare * height;
    if (kind == FeedbackMedia::Kind::video && width <= videoMinimumWidth)
        width = videoMinimumWidth;
    return width;
}

VideoBadge::VideoBadge(const MediaDuration& length, QWidget* parent)
    : QWidget(parent)
    , m_text(FeedbackCopy::duration(length))
{
    // Mouse events pass through to the picture button, which is the badge's parent, so clicking
    // the badge still opens the attachment.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
    setFont(barFont());
}

QFont VideoBadge::barFont() const
{
    QFont font = InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::caption2);
    font.setWeight(QFont::DemiBold);
    return font;
}

int VideoBadge::barHeight() const
{
    // The bar is the font's line height plus 2 pixels above and 5 below; the fade sits on top of
    // that.
    return badgeTop + QFontMetrics(barFont()).height() + badgeBottom;
}

bool VideoBadge::showsSymbol() const
{
    const int textWidth = QFontMetrics(barFont()).horizontalAdvance(m_text);
    // The 2 extra pixels are slack beyond the icon spacing. The test uses the widget's current
    // width, so its answer changes once the tile sets the badge geometry.
    return badgeLeft + badgeSymbolSize + badgeIconSpacing + 2 + textWidth + badgeRight <= width();
}

qreal VideoBadge::textScale() const
{
    if (showsSymbol())
        return 1;
    const qreal textWidth = QFontMetrics(barFont()).horizontalAdvance(m_text);
    const qreal room = width() - badgeLeft - badgeRight;
    // Only the text alone is fitted here. With 40 pixels of room and text 50 wide, the scale is
    // 0.8; it is never below 0.2 however narrow the badge is.
    return textWidth <= room ? 1 : std::max(badgeSmallestScale, room / textWidth);
}

QSize VideoBadge::sizeHint() const
{
    const int textWidth = QFontMetrics(barFont()).horizontalAdvance(m_text);
    // The natural width is exactly the width at which showsSymbol returns true; the height is the
    // fade plus the bar.
    return QSize(
        badgeLeft + badgeSymbolSize + badgeIconSpacing + 2 + textWidth + badgeRight, badgeFadeHeight + barHeight());
}

void VideoBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fade(0, 0, 0, badgeFadeHeight);
    fade.setColorAt(0, QColor(0, 0, 0, 0));
    // The fade ends at the bar's own opacity, so the gradient and the bar meet without a seam.
    fade.setColorAt(1, QColor(0, 0, 0, int(255 * badgeOpacity)));
    painter.fillRect(QRect(0, 0, width(), badgeFadeHeight), fade);
    const QRect bar(0, badgeFadeHeight, width(), height() - badgeFadeHeight);
    painter.fillRect(bar, QColor(0, 0, 0, int(255 * badgeOpacity)));

    const QRect content = bar.adjusted(badgeLeft, badgeTop, -badgeRight, -badgeBottom);
    painter.setPen(Qt::white);
    if (showsSymbol()) {
        const QRectF symbol(
            content.left(), content.center().y() - badgeSymbolSize / 2.0, badgeSymbolSize, badgeSymbolSize);
        paintCamera(painter, symbol, Qt::white, true);
        painter.setFont(barFont());
        painter.drawText(content, Qt::AlignRight | Qt::AlignVCenter, m_text);
        return;
    }
    QFont shrunk = barFont();
    shrunk.setPointSizeF(-1);
    shrunk.setPixelSize(std::max(1, int(std::floor(barFont().pixelSize() * textScale()))));
    painter.setFont(shrunk);
    painter.drawText(content, Qt::AlignRight | Qt::AlignVCenter, m_text);
}

// The frame rounds the width up and the height to nearest. A 28.8-wide picture therefore gets a
// 29-pixel button, while m_pictureWidth keeps 28.8.
AttachmentThumbnail::AttachmentThumbnail(int index, const FeedbackReport::Item& item, qreal height, bool enabled,
    std::function<void()> onOpen, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
    , m_pictureWidth(thumbnailPictureWidth(height, item.pixelSize, item.kind))
{
    const int tileHeight = qRound(height);
    const QSize frame(qCeil(m_pictureWidth), tileHeight);
    if (!item.thumbnail.isNull())
        m_shown = FeedbackMedia::centerCrop(item.thumbnail, m_pictureWidth / height);
    const QString prefix = QStringLiteral("skerrow.feedback.attachment.%1").arg(index);
    auto* picture = new PictureButton(m_shown, item.kind, frame, this);
    picture->setObjectName(prefix);
    // The spoken name counts from 1 while object names count from 0. A missing duration is passed
    // as a default MediaDuration.
    picture->setAccessibleName(
        FeedbackCopy::attachmentLabel(item.kind, index + 1, item.duration.value_or(MediaDuration {})));
    connect(picture, &QAbstractButton::clicked, this, [onOpen] { onOpen(); });
    m_picture = picture;

    // A video without a duration gets no badge. The badge is a child of the picture and spans its
    // full width along the bottom edge.
    if (item.kind == FeedbackMedia::Kind::video && item.duration) {
        m_badge = new VideoBadge(*item.duration, picture);
        const int badgeHeight = m_badge->sizeHint().height();
        m_badge->setGeometry(0, frame.height() - badgeHeight, frame.width(), badgeHeight);
    }

    auto* remove = new RemoveButton(this);
    remove->setObjectName(prefix + QStringLiteral(".remove"));
    remove->setAccessibleName(FeedbackCopy::removeAttachmentLabel(item.kind, index + 1));
    remove->setToolTip(FeedbackCopy::remove());
    remove->setFixedSize(removeWidth, tileHeight);
    // Only the remove button follows `enabled`; the picture opens the item in every stage.
    remove->setEnabled(enabled);
    connect(remove, &QAbstractButton::clicked, this, [onRemove] { onRemove(); });
    m_remove = remove;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(picture);
    // The divider paints its background from its own palette, with the separator colour taken from
    // the tile's palette at construction.
    auto* divider = new QWidget;
    divider->setFixedSize(1, tileHeight);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, separatorColor(palette()));
    divider->setPalette(dividerPalette);
    row->addWidget(divider);
    row->addWidget(remove);
    // The tile's fixed width is the picture, one divider pixel and the remove button, e.g. 29 + 1
    // + 28 = 58 for a tall picture at height 72.
    setFixedSize(frame.width() + 1 + removeWidth, tileHeight);
    new FeedbackEdge(this, cornerRadius);
}

// A faint backdrop behind the children: the text colour at 5% alpha, rounded with the tile's
// corner radius.
void AttachmentThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.05f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
}

// The row widget is not resizable. Its size comes from m_row->adjustSize in rebuild, and the area
// scrolls horizontally when the tiles overflow.
AttachmentStrip::AttachmentStrip(std::shared_ptr<FeedbackReport> report, qreal height,
    std::function<void(const FeedbackReport::Item&)> onOpen, QWidget* parent)
    : QScrollArea(parent)
    , m_report(std::move(report))
    , m_height(height)
    , m_onOpen(std::move(onOpen))
    , m_row(new QWidget)
    , m_layout(new QHBoxLayout(m_row))
{
    setObjectName(QStringLiteral("skerrow.feedback.attachments"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    m_layout->setContentsMargins(0, rowInset, 0, rowInset);
    m_layout->setSpacing(rowSpacing);
    m_layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setWidget(m_row);
    // The fixed height fits one tile, the inset above and below it, and a horizontal scroll bar.
    // At height 72 with a bar hinting 12 pixels, that is 72 + 8 + 12 = 92.
    setFixedHeight(qRound(height) + 2 * rowInset + horizontalScrollBar()->sizeHint().height());
    // Each of the three signals triggers a full rebuild. The stage matters because it decides
    // whether the remove buttons are enabled.
    for (auto changed : { &FeedbackReport::attachmentsChanged, &FeedbackReport::pendingAttachmentsChanged,
             &FeedbackReport::stageChanged })
        connect(m_report.get(), changed, this, &AttachmentStrip::rebuild);
    rebuild();
}

QList<AttachmentThumbnail*> AttachmentStrip::thumbnails() const
{
    QList<AttachmentThumbnail*> tiles;
    for (int i = 0; i < m_layout->count(); ++i)
        if (auto* tile = qobject_cast<AttachmentThumbnail*>(m_layout->itemAt(i)->widget()))
            tiles.append(tile);
    return tiles;
}

void AttachmentStrip::rebuild()
{
    // A tile may be rebuilt away from inside its own click (remove): it goes once the click is
    // over.
    while (QLayoutItem* entry = m_layout->takeAt(0)) {
        if (QWidget* widget = entry->widget()) {
            // Hidden at once so the old tile vanishes now, even though deleteLater frees it only
            // later.
            widget->hide();
            widget->deleteLater();
        }
        delete entry;
    }
    // The old spinner sat inside a frame that was just scheduled for deletion.
    m_spinner = nullptr;
    const bool editing = m_report->stage() == FeedbackReport::Stage::editing;
    const std::vector<FeedbackReport::Item>& items = m_report->attachments();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Copied by value, because the open lambda keeps the item after attachments() may have
        // changed.
        const FeedbackReport::Item item = items[i];
        std::weak_ptr<FeedbackReport> report = m_report;
        // The remove callback holds only a weak reference and the item's id, so it does nothing
        // once the report is gone. The open callback captures the strip, which owns the tile.
        m_layout->addWidget(new AttachmentThumbnail(
            int(i), item, m_height, editing, [this, item] { m_onOpen(item); },
            [report, id = item.id] {
                if (const auto held = report.lock())
                    held->removeAttachment(id);
            }));
    }
    // There is one spinner however many files are pending. It is centred in a frame half as wide
    // as the tile height.
    if (m_report->pendingAttachments() >= 1) {
        auto* frame = new QWidget;
        frame->setFixedSize(qRound(m_height / 2), qRound(m_height));
        auto* centre = new QHBoxLayout(frame);
        centre->setContentsMargins(0, 0, 0, 0);
        m_spinner = new InterfaceComponents::ActivitySpinner;
        centre->addWidget(m_spinner, 0, Qt::AlignCenter);
        m_layout->addWidget(frame);
    }
    // Resizes the non-resizable row to its layout's new size, so the scroll range matches the
    // tiles.
    m_row->adjustSize();
}

// Parented to the window, so it is deleted along with it.
DiscardConfirmation::DiscardConfirmation(
    std::shared_ptr<FeedbackReport> report, QWidget* window, std::function<void()> onDiscard)
    : QObject(window)
    , m_report(std::move(report))
    , m_window(window)
    , m_onDiscard(std::move(onDiscard))
{
    connect(m_report.get(), &FeedbackReport::isConfirmingDiscardChanged, this, &DiscardConfirmation::update);
    update();
}

// Follows the report's flag. An open dialog is closed when the flag clears and left as it is while
// the flag stays set. A new dialog opens only when the flag is set and none is open.
void DiscardConfirmation::update()
{
    if (!m_report->isConfirmingDiscard()) {
        // Closing emits finished, and its handler then calls setConfirmingDiscard(false) while the
        // flag is already false.
        if (m_dialog)
            m_dialog->close();
        return;
    }
    if (m_dialog)
        return;
    m_dialog = new QMessageBox(QMessageBox::Warning, FeedbackCopy::windowTitle(), FeedbackCopy::discardTitle(),
        QMessageBox::NoButton, m_window);
    // The dialog deletes itself on close. m_dialog is cleared in the finished handler, which runs
    // as the dialog closes.
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->setWindowModality(Qt::WindowModal);
    QPushButton* discard = m_dialog->addButton(FeedbackCopy::discard(), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("skerrow.feedback.discard"));
    QPushButton* keep = m_dialog->addButton(FeedbackCopy::keepEditing(), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("skerrow.feedback.keepEditing"));
    // Keep Editing is both the default and the escape button, so Return or Escape keeps the
    // report.
    m_dialog->setDefaultButton(keep);
    m_dialog->setEscapeButton(keep);
    connect(m_dialog, &QMessageBox::finished, this, [this, discard] {
        // Read before m_dialog is cleared. Any way of closing other than the Discard button counts
        // as keeping.
        const bool discarding = m_dialog && m_dialog->clickedButton() == discard;
        m_dialog = nullptr;
        // The flag is cleared before onDiscard runs. The update it triggers finds no dialog open
        // and does nothing more.
        m_report->setConfirmingDiscard(false);
        if (discarding && m_onDiscard)
            m_onDiscard();
    });
    m_dialog->open();
}

} // namespace SkerrowUI
