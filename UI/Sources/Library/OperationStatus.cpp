/*
 * Builds the floating status capsule for a library page and keeps it up to date.
 * operationStatusContent decides what to show from five inputs: the store's busy flag, fraction,
 * progress text and cancellability, and the window's import flag. refresh applies that choice to a
 * stacked indicator (spinner or bar), an elided label and a Cancel button, then places the capsule
 * and tells the fade to show or hide it. refresh runs on each of the store's four change signals
 * and on setImporting. Placement follows the parent's resizes and shows through an event filter,
 * and follows the capsule's own layout requests.
 */
#include "OperationStatus.h"

#include "ActivitySpinner.h"
#include "FadeTransition.h"
#include "FloatingCapsule.h"
#include "PhotoStore.h"
#include "TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvia {

using namespace InterfaceComponents;

namespace {

// The bar's range is 0 to barSteps, so a fraction becomes an integer with a resolution of 0.1%:
// 0.4567 gives qRound(456.7) = 457.
constexpr int barSteps = 1000;

} // namespace

std::optional<OperationStatusContent> operationStatusContent(
    bool isBusy, bool importing, std::optional<double> fraction, const QString& progress, bool canCancel)
{
    // Importing is checked before the busy flag, so it shows even while the store is idle, and it
    // never offers Cancel.
    if (importing)
        return OperationStatusContent { OperationStatusContent::Indicator::spinner, 0, QStringLiteral("Loading photos"),
            false };
    if (!isBusy)
        return std::nullopt;
    // No fraction means the progress is indeterminate, so a spinner is shown instead of the bar. A
    // fraction outside 0..1 is clamped, so 1.3 shows a full bar.
    if (!fraction)
        return OperationStatusContent { OperationStatusContent::Indicator::spinner, 0, progress, canCancel };
    return OperationStatusContent { OperationStatusContent::Indicator::bar, std::clamp(*fraction, 0.0, 1.0), progress,
        canCancel };
}

QLabel* operationStatusLabel(const QString& objectName)
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    QFont font = textStyleFont(TextStyle::subheadline);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* operationCancelButton()
{
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("corvia.operation.cancel"));
    QFont font = textStyleFont(TextStyle::subheadline);
    font.setWeight(QFont::DemiBold);
    cancel->setFont(font);
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    return cancel;
}

OperationStatus::OperationStatus(PhotoStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
{
    setObjectName(QStringLiteral("corvia.operation"));

    auto* content = new QWidget;
    content->setMinimumHeight(minimumHeight);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(horizontalInset, 0, horizontalInset, 0);
    row->setSpacing(rowSpacing);

    m_indicator = new QStackedWidget;
    m_indicator->setObjectName(QStringLiteral("corvia.progress"));
    m_spinner = new ActivitySpinner(ActivitySpinner::smallSide);
    m_bar = new QProgressBar;
    m_bar->setRange(0, barSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(barWidth);
    m_indicator->addWidget(m_spinner);
    m_indicator->addWidget(m_bar);
    row->addWidget(m_indicator, 0, Qt::AlignVCenter);

    m_text = operationStatusLabel(QStringLiteral("corvia.operation.text"));
    row->addWidget(m_text, 0, Qt::AlignVCenter);

    m_cancel = operationCancelButton();
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    connect(m_cancel, &QPushButton::clicked, this, &OperationStatus::cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, bottomSpacing);
    layout->addWidget(floatingCapsule(content));

    m_fade = new FadeTransition(this, { fadeInDelay, fadeInDuration, fadeOutDuration });
    // The parent is dereferenced here, so it must not be null; watching it lets place() re-centre
    // the capsule when the page is resized or shown.
    parent->installEventFilter(this);

    connect(&store, &PhotoStore::isBusyChanged, this, &OperationStatus::refresh);
    connect(&store, &PhotoStore::fractionChanged, this, &OperationStatus::refresh);
    connect(&store, &PhotoStore::progressChanged, this, &OperationStatus::refresh);
    connect(&store, &PhotoStore::canCancelChanged, this, &OperationStatus::refresh);
    // Runs once so that a store already busy at construction is shown without waiting for a
    // signal.
    refresh();
}

void OperationStatus::setImporting(bool importing)
{
    // An unchanged value returns early, so repeated calls do not re-run refresh.
    if (importing == m_importing)
        return;
    m_importing = importing;
    refresh();
}

void OperationStatus::refresh()
{
    // m_store is a QPointer, so once the store is destroyed the content becomes none and the
    // capsule fades out.
    m_content = m_store ? operationStatusContent(
                    m_store->isBusy(), m_importing, m_store->fraction(), m_store->progress(), m_store->canCancel())
                        : std::nullopt;
    if (m_content) {
        const bool bar = m_content->indicator == OperationStatusContent::Indicator::bar;
        // The cast gives both arms of the conditional the common type QWidget*.
        m_indicator->setCurrentWidget(bar ? static_cast<QWidget*>(m_bar) : m_spinner);
        // The stack is fixed to the size of the current page, so the spinner does not reserve the
        // bar's width.
        m_indicator->setFixedSize(bar ? QSize(barWidth, m_bar->sizeHint().height()) : m_spinner->sizeHint());
        m_bar->setValue(qRound(m_content->fraction * barSteps));
        // Eliding at maximumTextWidth keeps the label on one line; the tooltip keeps the full
        // text.
        m_text->setText(
            m_text->fontMetrics().elidedText(m_content->text, Qt::ElideRight, maximumTextWidth, Qt::TextSingleLine));
        m_text->setToolTip(m_content->text);
        m_cancel->setVisible(m_content->showsCancel);
        place();
    }
    // This call runs in both cases. With no content the fade hides the capsule, and the widgets
    // keep their last text and indicator while they fade out.
    m_fade->setShown(m_content.has_value());
}

void OperationStatus::cancel()
{
    // The store may have made the operation non-cancellable since the button was drawn.
    if (m_store && m_store->canCancel() && !m_importing)
        m_store->cancel();
}

void OperationStatus::place()
{
    QWidget* page = parentWidget();
    if (!page)
        return;
    // The size is bounded by the page, so the capsule never extends past it. The capsule sits
    // flush on the page's bottom edge, where the layout's bottom margin provides the gap. raise()
    // keeps it above the page's other children.
    const QSize size = sizeHint().boundedTo(page->size());
    setGeometry((page->width() - size.width()) / 2, page->height() - size.height(), size.width(), size.height());
    raise();
}

bool OperationStatus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    // The base result is returned, so the parent's events are never consumed.
    return QWidget::eventFilter(watched, event);
}

bool OperationStatus::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The row's content changed size (another indicator, text or button): follow it, or the
    // capsule would keep the previous size and squeeze the new content.
    if (event->type() == QEvent::LayoutRequest && m_content)
        place();
    return handled;
}

} // namespace corvia
