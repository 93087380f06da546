/*
 * Lays out the main view beside a column holding the inspector and animates the column's fixed
 * width to open or close it. Requests enter through setPresented(), and reports through setShown()
 * or the animation's finish. Each applies the event to a copy of the InspectorPresentation and
 * passes the copy to setPresentation(), which emits shownChanged and animates only when the
 * presented value changes while the presentation is settling. A report may hand back a changed
 * request, emitted as isPresentedChanged, or ask that the waiting request be reapplied on a later
 * event-loop turn.
 */
#include "SettlingInspector.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

namespace InterfaceComponents {

SettlingInspector::SettlingInspector(QWidget* main, QWidget* inspector, bool isPresented, QWidget* parent)
    : QWidget(parent)
    , m_inspector(inspector)
    , m_column(new QWidget(this))
    , m_animation(new QVariantAnimation(this))
    , m_isPresented(isPresented)
    , m_presentation(InspectorPresentation::initial(isPresented))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 1 gives the main view all the width the column leaves.
    layout->addWidget(main, 1);
    layout->addWidget(m_column);

    auto* columnLayout = new QHBoxLayout(m_column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(inspector);

    m_animation->setDuration(settleDuration);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step fixes the column's width, so the main view gives up or regains room as
    // the animation runs.
    connect(m_animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& width) { m_column->setFixedWidth(width.toInt()); });
    connect(m_animation, &QVariantAnimation::finished, this, &SettlingInspector::columnSettled);
    placeColumn(isPresented);
}

void SettlingInspector::setPresented(bool value)
{
    // Only changes of the request count, as with a watched binding.
    if (value == m_isPresented)
        return;
    m_isPresented = value;
    InspectorPresentation next = m_presentation;
    next.requestChanged(value);
    setPresentation(next);
}

void SettlingInspector::setShown(bool shown)
{
    // stop() emits no finished(), so a report made mid-animation is not followed by a second one
    // from columnSettled().
    m_animation->stop();
    InspectorPresentation next = m_presentation;
    const InspectorPresentation::Report report = next.columnReported(shown);
    setPresentation(next);
    // Snaps the column to the reported end, whether or not an animation got there.
    placeColumn(shown);
    if (m_isPresented != report.target) {
        m_isPresented = report.target;
        emit isPresentedChanged(report.target);
    }
    if (report.reapplyLater) {
        // On the next turn of the event loop, after the report has been handled everywhere.
        QTimer::singleShot(0, this, [this] {
            InspectorPresentation next = m_presentation;
            next.reapplyWaitingRequest();
            setPresentation(next);
        });
    }
}

void SettlingInspector::setPresentation(const InspectorPresentation& presentation)
{
    if (presentation == m_presentation)
        return;
    const bool shownChanges = presentation.presented != m_presentation.presented;
    m_presentation = presentation;
    if (!shownChanges)
        return;
    emit shownChanged(m_presentation.presented);
    if (m_presentation.isSettling)
        animateColumn();
}

void SettlingInspector::animateColumn()
{
    // A closed column is hidden at width 0, so the animation starts from its fixed width.
    m_animation->stop();
    // setFixedWidth sets the maximum too, so this is the last width applied, possibly one from
    // mid-animation.
    m_animation->setStartValue(m_column->maximumWidth());
    m_column->show();
    m_animation->setEndValue(m_presentation.presented ? openWidth() : 0);
    m_animation->start();
}

void SettlingInspector::columnSettled()
{
    // The column reports where its animation ended.
    setShown(m_presentation.presented);
}

void SettlingInspector::placeColumn(bool open)
{
    m_column->setFixedWidth(open ? openWidth() : 0);
    m_column->setVisible(open);
}

int SettlingInspector::openWidth() const
{
    // Whichever hint is wider, so the open column is never narrower than either hint.
    return qMax(m_inspector->sizeHint().width(), m_inspector->minimumSizeHint().width());
}

} // namespace InterfaceComponents
