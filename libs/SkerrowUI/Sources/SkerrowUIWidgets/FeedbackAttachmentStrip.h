#pragma once

#include "FeedbackReport.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QMessageBox;

namespace InterfaceComponents {
class ActivitySpinner;
}

namespace SkerrowUI {

namespace AttachmentStripMetrics {
// The strip's height in the feedback form.
inline constexpr qreal formHeight = 72;
inline constexpr int rowSpacing = 12;
inline constexpr int rowInset = 4;
inline constexpr qreal cornerRadius = 8;
inline constexpr int removeWidth = 28;
inline constexpr int removeSymbolSize = 11;
// A picture is at least this share of the tile height wide, at most twice as wide as high, and
// a video's at least videoMinimumWidth, so its badge has room.
inline constexpr qreal narrowestShare = 0.4;
inline constexpr qreal widestShare = 2;
inline constexpr qreal videoMinimumWidth = 64;
// The badge: a fade above a dark bar holding the camera symbol and the running time.
inline constexpr int badgeFadeHeight = 8;
inline constexpr int badgeIconSpacing = 2;
inline constexpr int badgeLeft = 6;
inline constexpr int badgeRight = 6;
inline constexpr int badgeTop = 2;
inline constexpr int badgeBottom = 5;
inline constexpr qreal badgeOpacity = 0.6;
inline constexpr qreal badgeSmallestScale = 0.2;
inline constexpr int badgeSymbolSize = 9;
} // namespace AttachmentStripMetrics

// The width of an attachment's picture in a tile `height` high. Kept in qreal: a tall picture is
// 28.8 wide at height 72, and only painting rounds.
qreal thumbnailPictureWidth(qreal height, QSizeF pixelSize, FeedbackMedia::Kind kind);

// The running time over the bottom of a video's picture: the camera symbol and the time when
// both fit, else the time alone, shrunk (to a fifth at the least) and right-aligned. Hidden
// from assistive technology: the tile's name says the time.
class VideoBadge : public QWidget {
    Q_OBJECT
public:
    explicit VideoBadge(const MediaDuration& length, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    // Whether the symbol fits beside the time at the current width.
    bool showsSymbol() const;
    // The scale the time is drawn at, 1 unless it had to shrink.
    qreal textScale() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont barFont() const;
    int barHeight() const;

    QString m_text;
};

// One tile of the strip: the picture (opens the attachment, always), a divider and the remove
// button (only while `enabled`).
class AttachmentThumbnail : public QWidget {
    Q_OBJECT
public:
    AttachmentThumbnail(int index, const FeedbackReport::Item& item, qreal height, bool enabled,
        std::function<void()> onOpen, std::function<void()> onRemove, QWidget* parent = nullptr);

    QAbstractButton* pictureButton() const { return m_picture; }
    QAbstractButton* removeButton() const { return m_remove; }
    VideoBadge* badge() const { return m_badge; }
    qreal pictureWidth() const { return m_pictureWidth; }
    // The cropped thumbnail shown; null when the kind's symbol stands in for it.
    const QImage& shownPicture() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* m_picture = nullptr;
    QAbstractButton* m_remove = nullptr;
    VideoBadge* m_badge = nullptr;
    qreal m_pictureWidth = 0;
    QImage m_shown;
};

// The report's attachments as a row of tiles that scrolls sideways, with one spinner after them
// while files are being prepared.
class AttachmentStrip : public QScrollArea {
    Q_OBJECT
public:
    AttachmentStrip(std::shared_ptr<FeedbackReport> report, qreal height,
        std::function<void(const FeedbackReport::Item&)> onOpen, QWidget* parent = nullptr);

    QList<AttachmentThumbnail*> thumbnails() const;
    InterfaceComponents::ActivitySpinner* spinner() const { return m_spinner; }

private:
    void rebuild();

    std::shared_ptr<FeedbackReport> m_report;
    qreal m_height = 0;
    std::function<void(const FeedbackReport::Item&)> m_onOpen;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_layout = nullptr;
    InterfaceComponents::ActivitySpinner* m_spinner = nullptr;
};

// Asks, window-modal over `window`, whether to throw the report away while the report says it is
// confirming: Discard calls `onDiscard`; Keep Editing (or closing the dialog) only ends the
// confirmation.
class DiscardConfirmation : public QObject {
    Q_OBJECT
public:
    DiscardConfirmation(std::shared_ptr<FeedbackReport> report, QWidget* window, std::function<void()> onDiscard);

    // The open dialog, or null.
    QMessageBox* dialog() const { return m_dialog; }

private:
    void update();

    std::shared_ptr<FeedbackReport> m_report;
    QWidget* m_window = nullptr;
    std::function<void()> m_onDiscard;
    QMessageBox* m_dialog = nullptr;
};

} // namespace SkerrowUI
