/*
 * Lays out a title label followed by a nested row of checkable buttons, one per segment, each
 * registered in an exclusive QButtonGroup under its id; callers find or check segments through
 * that group by id.
 */
#include "SegmentedPicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace corvia {

SegmentedPicker::SegmentedPicker(const QString& title, const QList<Segment>& segments, int padding, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding, 0, padding, 0);
    row->setSpacing(titleSpacing);
    row->addWidget(new QLabel(title, this));
    auto* buttons = new QHBoxLayout;
    // Zero spacing puts the segments edge to edge.
    buttons->setSpacing(0);
    m_group->setExclusive(true);
    for (const auto& [id, name] : segments) {
        auto* button = new QPushButton(name, this);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_group->addButton(button, id);
        // An expanding policy and equal stretch give every segment the same share of the row's
        // remaining width.
        buttons->addWidget(button, 1);
    }
    row->addLayout(buttons, 1);
}

QAbstractButton* SegmentedPicker::segment(int id) const
{
    return m_group->button(id);
}

void SegmentedPicker::setChosen(int id)
{
    // An id that names no segment finds no button and is ignored.
    if (QAbstractButton* button = m_group->button(id))
        button->setChecked(true);
}

} // namespace corvia
