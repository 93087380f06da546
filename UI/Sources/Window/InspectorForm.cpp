#include "InspectorForm.h"

#include "SheetSection.h"

#include <QVBoxLayout>

namespace corvia {

InspectorForm::InspectorForm(QWidget* parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The sections' controls are the Tab stops; the scroll area itself would be a silent one.
    setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(margin, margin, margin, margin);
    m_column->setSpacing(sectionSpacing);
    m_column->addStretch(1);
    setWidget(content);
}

InspectorForm* InspectorForm::filling(QWidget* view)
{
    auto* form = new InspectorForm(view);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    return form;
}

void InspectorForm::addSection(SheetSection* section)
{
    addWidget(section);
}

void InspectorForm::addWidget(QWidget* widget)
{
    // Before the closing stretch, so the sections keep to the top.
    m_column->insertWidget(m_column->count() - 1, widget);
}

} // namespace corvia
