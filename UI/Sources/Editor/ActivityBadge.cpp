/*
 * Drives the editor's activity capsule from the store. Three store signals all lead to refresh,
 * which asks operationStatusContent what to show, fills the label and the Cancel button, and tells
 * the fade to show or hide. Placement follows the parent through an event filter and follows the
 * badge's own size through layout requests. The store is held by a QPointer, so a store destroyed
 * first leaves the badge idle and its Cancel doing nothing.
 */
#include "ActivityBadge.h"

#include "ActivitySpinner.h"
#include "FadeTransition.h"
#include "FloatingCapsule.h"
#include "PhotoStore.h"
#include "TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace corvia {

using namespace InterfaceComponents;

namespace {

// The text broken into lines of `width`, cut after `lines` lines with an ellipsis on the last.
QString limitedLines(const QString& text, const QFont& font, int width, int lines)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList shown;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // At the last allowed line, all the remaining text is simplified into one line and elided,
        // instead of being laid out further. Example with two lines: the first line is kept
        // trimmed, and the second holds everything after it, cut with an ellipsis. Text that fits
        // in fewer lines ends when createLine gives an invalid line, and nothing is elided.
        if (shown.size() == lines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            shown << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        shown << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return shown.join(QLatin1Char('\n'));
}

} // namespace

ActivityBadge::ActivityBadge(PhotoStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
{
    setObjectName(QStringLiteral("corvia.editor.activity"));

    auto* content = new QWidget;
    content->setMinimumHeight(minimumHeight);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(horizontalInset, 0, horizontalInset, 0);
    row->setSpacing(rowSpacing);

    auto* spinner = new ActivitySpinner(ActivitySpinner::smallSide);
    spinner->setObjectName(QStringLiteral("corvia.progress"));
    row->addWidget(spinner, 0, Qt::AlignVCenter);

    m_text = operationStatusLabel(QStringLiteral("corvia.editor.activity.text"));
    row->addWidget(m_text, 0, Qt::AlignVCenter);

    m_cancel = operationCancelButton();
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    connect(m_cancel, &QPushButton::clicked, this, &ActivityBadge::cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, topSpacing, 0, 0);
    layout->addWidget(floatingCapsule(content));

    m_fade = new FadeTransition(this, { fadeInDelay, fadeInDuration, fadeOutDuration });
    // The parent must not be null: it is dereferenced here and watched for resizes and shows.
    parent->installEventFilter(this);

    connect(&store, &PhotoStore::isBusyChanged, this, &ActivityBadge::refresh);
    connect(&store, &PhotoStore::progressChanged, this, &ActivityBadge::refresh);
    connect(&store, &PhotoStore::canCancelChanged, this, &ActivityBadge::refresh);
    // Called once here, so a badge made while an operation is already running shows it.
    refresh();
}

void ActivityBadge::refresh()
{
    // The badge shows no fraction: its indicator is always the spinner.
    m_content = m_store
        ? operationStatusContent(m_store->isBusy(), false, std::nullopt, m_store->progress(), m_store->canCancel())
        : std::nullopt;
    // The label changes only while there is content, so the old text stays on the capsule while it
    // fades out.
    if (m_content) {
        m_text->setText(limitedLines(m_content->text, m_text->font(), maximumTextWidth, maximumTextLines));
        // The tooltip keeps the full text that the label may have cut.
        m_text->setToolTip(m_content->text);
        m_cancel->setVisible(m_content->showsCancel);
        place();
    }
    m_fade->setShown(m_content.has_value());
}

void ActivityBadge::cancel()
{
    // The operation may have become one that cannot be cancelled since the button was drawn.
    if (m_store && m_store->canCancel())
        m_store->cancel();
}

void ActivityBadge::place()
{
    QWidget* stage = parentWidget();
    if (!stage)
        return;
    // The capsule is capped at the stage's size. Example: a 300-wide capsule on an 800-wide stage
    // gets x = (800 − 300) / 2 = 250.
    const QSize size = sizeHint().boundedTo(stage->size());
    setGeometry((stage->width() - size.width()) / 2, 0, size.width(), size.height());
    raise();
}

bool ActivityBadge::eventFilter(QObject* watched, QEvent* event)
{
    // The event is always passed on, never consumed, so the parent still handles its own resize
    // and show.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return QWidget::eventFilter(watched, event);
}

bool ActivityBadge::event(QEvent* event)
{
    // The base class handles the event first, and its result is returned unchanged.
    const bool handled = QWidget::event(event);
    // Another text or the Cancel button shown or hidden: follow the row's new size.
    if (event->type() == QEvent::LayoutRequest && m_content)
        place();
    return handled;
}

} // namespace corvia
