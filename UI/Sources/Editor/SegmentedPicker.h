#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <utility>

class QAbstractButton;
class QButtonGroup;

namespace corvia {

// A titled row of segments of which one is chosen, edge to edge as one control; each segment
// is a checkable button of an exclusive group, known by its id.
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    using Segment = std::pair<int, QString>;

    static constexpr int titleSpacing = 8;

    // `padding` goes left and right of the row.
    SegmentedPicker(const QString& title, const QList<Segment>& segments, int padding, QWidget* parent = nullptr);

    QButtonGroup* group() const { return m_group; }
    QAbstractButton* segment(int id) const;
    // Checks the segment without reporting a click.
    void setChosen(int id);

private:
    QButtonGroup* m_group;
};

} // namespace corvia
