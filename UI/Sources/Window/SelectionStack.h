#pragma once

#include "PhotoProject.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace corvia {

class PhotoStore;
class ProjectThumbnail;

// The fan of selected photos drawn by the selection stack: up to three thumbnails, the first on
// top and the next two tilted and shifted behind it to either side.
class ThumbnailFan : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumCount = 3;
    static constexpr int maximumDimension = 160;
    static constexpr QSize frameSize { 84, 64 };
    static constexpr qreal tileSide = 56;
    static constexpr qreal cornerRadius = 9;
    static constexpr qreal edgeWidth = 2;
    // Per place away from the middle photo.
    static constexpr qreal tiltDegrees = 7;
    static constexpr qreal shift = 10;

    ThumbnailFan(PhotoStore& store, const QList<PhotoProject>& projects, QWidget* parent = nullptr);

    // The photos shown (the first three of `projects`); thumbnails whose photo stays are kept.
    void setProjects(const QList<PhotoProject>& projects);
    // In drawing order's reverse: the first is the top one.
    const QList<ProjectThumbnail*>& thumbnails() const { return m_thumbnails; }
    // Where photo `index` (0 on top) lies: its rotation in degrees and horizontal offset from
    // the frame's centre.
    static qreal rotation(int index) { return (index - 1) * tiltDegrees; }
    static qreal offset(int index) { return (index - 1) * shift; }

    QSize sizeHint() const override { return frameSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PhotoStore* m_store;
    QList<ProjectThumbnail*> m_thumbnails;
};

// The batch inspector's header: the fan of up to three selected photos beside the number of
// photos selected and a line saying that only changed settings apply. A screen reader meets it
// as one element that reads both lines.
class SelectionStack : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 14;
    static constexpr int lineSpacing = 2;

    SelectionStack(PhotoStore& store, const QList<PhotoProject>& projects, QWidget* parent = nullptr);

    void setProjects(const QList<PhotoProject>& projects);

    // "12 Photos".
    static QString countText(qsizetype count);
    static QString hintText() { return QStringLiteral("Only the settings you change apply to each photo."); }

    ThumbnailFan* fan() const { return m_fan; }
    QLabel* countLabel() const { return m_count; }
    QLabel* hintLabel() const { return m_hint; }

private:
    ThumbnailFan* m_fan;
    QLabel* m_count;
    QLabel* m_hint;
};

} // namespace corvia
