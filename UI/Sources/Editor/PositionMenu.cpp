/*
 * Shows a point as one of nine fixed anchors, or as Custom when it matches none of them, and turns
 * a user's choice into a move and a commit. Items are the anchors in list order, so their indices
 * match anchors(). A separator and Custom are appended only while needed. showPoint is the single
 * place that reconciles the items and the current index with m_point.
 */
#include "PositionMenu.h"

#include "TextStyle.h"

#include <QSignalBlocker>

namespace corvia {

const QList<PositionMenu::Anchor>& PositionMenu::anchors()
{
    // Built once, on first use; every caller relies on this order matching the items added in the
    // constructor.
    static const QList<Anchor> list {
        { "top-left", "Top Left", { 0.15, 0.12 } },
        { "top", "Top", { 0.5, 0.12 } },
        { "top-right", "Top Right", { 0.85, 0.12 } },
        { "left", "Left", { 0.15, 0.5 } },
        { "center", "Center", { 0.5, 0.5 } },
        { "right", "Right", { 0.85, 0.5 } },
        { "bottom-left", "Bottom Left", { 0.15, 0.9 } },
        { "bottom", "Bottom", { 0.5, 0.9 } },
        { "bottom-right", "Bottom Right", { 0.85, 0.9 } },
    };
    return list;
}

QString PositionMenu::anchor(const PhotoPoint& point)
{
    for (const Anchor& each : anchors()) {
        // Exact equality: a point at 0.5000001 of the width reads as custom, not center.
        if (each.point.x == point.x && each.point.y == point.y)
            return QString::fromLatin1(each.id);
    }
    return customId();
}

PositionMenu::PositionMenu(const QString& title, const PhotoPoint& point, const QString& identifier,
    std::function<void(const PhotoPoint&)> move, std::function<void()> onCommit, QWidget* parent)
    : QComboBox(parent)
    , m_point(point)
    , m_move(std::move(move))
    , m_onCommit(std::move(onCommit))
{
    setObjectName(QStringLiteral("corvia.") + identifier);
    setAccessibleName(title);
    setToolTip(title);
    setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::subheadline));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const Anchor& each : anchors())
        addItem(QString::fromLatin1(each.name), QString::fromLatin1(each.id));
    // activated fires only on a user's choice, so setting the index in showPoint never loops back
    // into choose.
    connect(this, &QComboBox::activated, this, [this](int index) { choose(itemData(index).toString()); });
    showPoint();
}

void PositionMenu::setPoint(const PhotoPoint& point)
{
    m_point = point;
    showPoint();
}

void PositionMenu::choose(const QString& id)
{
    for (const Anchor& each : anchors()) {
        if (id != QLatin1String(each.id))
            continue;
        // Choosing the place already held returns before the move and the commit.
        if (each.point.x == m_point.x && each.point.y == m_point.y)
            return;
        m_point = each.point;
        showPoint();
        // The move runs before the commit, so the commit sees the draft with the new place.
        if (m_move)
            m_move(m_point);
        if (m_onCommit)
            m_onCommit();
        return;
    }
    // "Custom" and anything unknown move nothing; the menu goes back to what the point shows.
    showPoint();
}

void PositionMenu::showPoint()
{
    // Keeps the item and index changes below from emitting index-change signals.
    const QSignalBlocker quiet(this);
    const QString shown = anchor(m_point);
    const int anchorCount = int(anchors().size());
    // The separator is an item too, so with Custom listed the count is 11 against 9 anchors.
    const bool listsCustom = count() > anchorCount;
    if (shown == customId() && !listsCustom) {
        insertSeparator(anchorCount);
        addItem(customName(), customId());
    } else if (shown != customId() && listsCustom) {
        // The separator and "Custom" go while the point is at one of the places.
        while (count() > anchorCount)
            removeItem(count() - 1);
    }
    // findData finds the anchor or Custom; the separator holds no data and never matches.
    setCurrentIndex(findData(shown));
}

} // namespace corvia
