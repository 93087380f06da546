#pragma once

#include "EditSnapshot.h"

#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>
#include <stop_token>

namespace InterfaceComponents {
class ActivitySpinner;
}

class QPainter;

namespace corvia {

class PhotoStore;

// The thumbnail of an edit snapshot on a transparency checkerboard, as photo cards, the
// inspector and the template page show photos. The store renders the snapshot at the given
// size, the PNG is decoded off the GUI thread and the picture replaces the previous one only
// when it is ready, so an edit never blanks the card. Only the latest snapshot's load writes:
// a superseded one stops where it is. A failed load keeps the older picture, if any, and shows
// a warning symbol only when there is none.
class ProjectThumbnail : public QWidget {
    Q_OBJECT
public:
    ProjectThumbnail(PhotoStore& store, EditSnapshot edit, int maximumDimension, QWidget* parent = nullptr);
    ~ProjectThumbnail() override;

    static constexpr qreal checkerSquare = 16;
    static constexpr int warningSymbolSize = 24;

    const EditSnapshot& edit() const { return m_edit; }
    // Starts loading the new snapshot when it differs from the current one.
    void setEdit(const EditSnapshot& edit);
    int maximumDimension() const { return m_maximumDimension; }

    // The last decoded picture (null when none), the snapshot it or the last failed decode
    // belongs to, and whether the last attempt failed.
    const QImage& image() const { return m_image; }
    const std::optional<EditSnapshot>& rendered() const { return m_rendered; }
    bool failed() const { return m_failed; }

    // "Unavailable" after a failure, "Ready" once the current snapshot is shown, else
    // "Loading"; also the widget's accessible description.
    QString accessibilityValue() const;

    // Paints what a thumbnail shows into `area`: the checkerboard, then the picture whole and
    // centred, or the warning symbol after a failure that left no picture. The photo grid paints
    // its cards through it without a widget per card.
    static void paint(QPainter& painter, const QRectF& area, const QImage& image, bool failed, const QPalette& palette);

signals:
    // The picture, the rendered snapshot or the failure changed.
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void start();
    QCoro::Task<> load(EditSnapshot snapshot, quint64 generation, std::stop_token stop);
    bool isCurrent(quint64 generation, const std::stop_token& stop) const;
    void publish();

    QPointer<PhotoStore> m_store;
    EditSnapshot m_edit;
    int m_maximumDimension;
    QImage m_image;
    std::optional<EditSnapshot> m_rendered;
    bool m_failed = false;
    quint64 m_generation = 0;
    std::stop_source m_stop;
    InterfaceComponents::ActivitySpinner* m_spinner;
};

} // namespace corvia
