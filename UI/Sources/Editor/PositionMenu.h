#pragma once

#include "PhotoPoint.h"

#include <QComboBox>
#include <QList>
#include <QString>

#include <functional>

namespace corvia {

// A menu of nine named places on the canvas for a caption or a logo: three columns (0.15, 0.5
// and 0.85 of the width) by three rows (0.12, 0.5 and 0.9 of the height, from the top). It shows
// the place the point is at, and "Custom", below a separator, while the point is at none of
// them exactly (after a drag on the canvas, say). Choosing a place moves the point there and
// commits; choosing the place already shown, or "Custom", does nothing.
class PositionMenu : public QComboBox {
    Q_OBJECT

public:
    struct Anchor {
        const char* id;
        const char* name;
        PhotoPoint point;
    };

    // The height of the row that holds the menu: a comfortable target, while the menu itself
    // keeps the desktop's height, which looks like a button and not a panel at 44.
    static constexpr int rowMinimumHeight = 44;

    static QString customId() { return QStringLiteral("custom"); }
    static QString customName() { return QStringLiteral("Custom"); }

    // The nine places, left to right and top to bottom.
    static const QList<Anchor>& anchors();
    // The id of the first place exactly at `point` (no tolerance), else "custom".
    static QString anchor(const PhotoPoint& point);

    // `move` writes a chosen place into the owner's draft; `onCommit` runs after it. The menu's
    // identifier is "corvia." + `identifier`.
    PositionMenu(const QString& title, const PhotoPoint& point, const QString& identifier,
        std::function<void(const PhotoPoint&)> move, std::function<void()> onCommit, QWidget* parent = nullptr);

    const PhotoPoint& point() const { return m_point; }
    // Shows `point` as it is now; moves nothing.
    void setPoint(const PhotoPoint& point);

    // What choosing the item with this id does.
    void choose(const QString& id);

    // The id of the item shown as chosen.
    QString selection() const { return currentData().toString(); }

private:
    void showPoint();

    PhotoPoint m_point;
    std::function<void(const PhotoPoint&)> m_move;
    std::function<void()> m_onCommit;
};

} // namespace corvia
