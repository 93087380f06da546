#pragma once

#include "FeedbackReport.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QFutureWatcherBase;
class QPushButton;
class QStackedLayout;
class QThreadPool;

namespace InterfaceComponents {
class ActivitySpinner;
}

namespace SkerrowUI {

class MoviePlayer;

namespace MediaViewerMetrics {
// The longest side of the picture decoded for the viewer.
inline constexpr int fullPixels = 4096;
// Space kept around the picture or movie.
inline constexpr int inset = 20;
inline constexpr int spacing = 12;
inline constexpr QSize preferredSize { 720, 540 };
} // namespace MediaViewerMetrics

// One attachment at full size: a movie with its player, or a picture scaled to fit. A picture
// shows its thumbnail (or a spinner when it has none) until the full picture is decoded on a
// thread pool; the decode belongs to the item's id, so a result for an item no longer shown is
// dropped, and a decode that gives nothing leaves what was shown.
class MediaViewer : public QWidget {
    Q_OBJECT
public:
    // Decodes the picture at a path; null when it cannot.
    using Decode = std::function<QImage(const QString& path)>;

    // `decode` defaults to the full picture fitted into fullPixels; `pool` to the global pool.
    MediaViewer(const FeedbackReport::Item& item, int index, std::function<void()> onDone, QWidget* parent = nullptr,
        Decode decode = {}, QThreadPool* pool = nullptr);
    ~MediaViewer() override;

    // Shows another item, or the same one changed; a new id starts a new decode.
    void setItem(const FeedbackReport::Item& item, int index);

    const FeedbackReport::Item& item() const { return m_item; }
    // The item's place among the attachments, from 0.
    int index() const { return m_index; }
    // The decoded full picture; null until one arrived or when the decode gave nothing.
    const QImage& image() const { return m_image; }
    // What the picture area paints: the full picture, else the thumbnail; null for a spinner.
    const QImage& shownPicture() const;
    bool isDecoding() const { return m_pending != nullptr; }

    QWidget* content() const { return m_content; }
    QWidget* pictureView() const { return m_picture; }
    InterfaceComponents::ActivitySpinner* spinner() const { return m_spinner; }
    MoviePlayer* moviePlayer() const { return m_movie; }
    QPushButton* doneButton() const { return m_done; }

    QSize sizeHint() const override;

signals:
    // A decode ended and its result (possibly nothing) was taken.
    void decodeFinished();

private:
    void startDecode();
    void showContent();

    FeedbackReport::Item m_item;
    int m_index = 0;
    std::function<void()> m_onDone;
    Decode m_decode;
    QThreadPool* m_pool = nullptr;
    QImage m_image;
    QFutureWatcherBase* m_pending = nullptr;

    QWidget* m_content = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_picture = nullptr;
    InterfaceComponents::ActivitySpinner* m_spinner = nullptr;
    MoviePlayer* m_movie = nullptr;
    QPushButton* m_done = nullptr;
};

} // namespace SkerrowUI
