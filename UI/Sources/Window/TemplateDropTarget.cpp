/*
 * Turns drags onto a template's widget into a template edit or import. TemplateDropTarget filters
 * the widget's drag events and reports the hover through a callback. On a drop it looks up the
 * current template, unpacks the mime data with templateDrops and hands the items to
 * dropOnTemplate, which splits them into library photo ids and received groups.
 */
#include "TemplateDropTarget.h"

#include "ImportReceived.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace corvia {

bool dropOnTemplate(
    const QList<TemplateDrop>& items, const PhotoTemplate& photoTemplate, PhotoStore& store, PhotoWindowBinding& window)
{
    QSet<QUuid> photos;
    QList<ReceivedPhotos> received;
    for (const TemplateDrop& item : items) {
        if (const auto* reference = std::get_if<PhotoReference>(&item))
            photos.insert(reference->id);
        else
            received.append(std::get<ReceivedPhotos>(item));
    }
    // Library photos win: with at least one, the received groups gathered above go unused and only
    // the edit runs. An empty optional from edit counts as a refused drop.
    if (!photos.isEmpty())
        return store.edit(photos, RecipeChange::replace(photoTemplate.recipe)).has_value();
    return importReceived(received, store, window, photoTemplate.id);
}

bool offersTemplateDrop(const QMimeData& data)
{
    return data.hasFormat(PhotoReference::mimeType()) || !photoFileUrls(data).isEmpty();
}

TemplateDropTarget::TemplateDropTarget(QWidget& target, PhotoStore& store, PhotoWindowBinding& window,
    std::function<QUuid()> templateId, std::function<void(bool)> targeted)
    : QObject(&target)
    , m_store(&store)
    , m_window(&window)
    , m_templateId(std::move(templateId))
    , m_onTargeted(std::move(targeted))
{
    // Qt delivers drag events to a widget only when it accepts drops, so the filter would
    // otherwise see none.
    target.setAcceptDrops(true);
    target.installEventFilter(this);
}

bool TemplateDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // Ignoring the enter means Qt sends this widget no move or drop for that drag, so the
        // later cases only see drags that offer something. Returning true keeps the widget's own
        // handlers out of it.
        if (!enter->mimeData() || !offersTemplateDrop(*enter->mimeData())) {
            enter->ignore();
            return true;
        }
        enter->acceptProposedAction();
        setTargeted(true);
        return true;
    }
    case QEvent::DragMove:
        static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
        return true;
    case QEvent::DragLeave:
        setTargeted(false);
        return true;
    case QEvent::Drop: {
        auto* dropped = static_cast<QDropEvent*>(event);
        // Cleared before the drop runs, so the highlight goes away whether the drop is taken or
        // refused.
        setTargeted(false);
        if (dropped->mimeData() && drop(*dropped->mimeData())) {
            dropped->acceptProposedAction();
        } else {
            // IgnoreAction tells the drag source that nothing was copied or moved.
            dropped->setDropAction(Qt::IgnoreAction);
            dropped->ignore();
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void TemplateDropTarget::setTargeted(bool targeted)
{
    // Reporting only changes means a leave after a drop, or repeated leaves, never reaches the
    // callback twice.
    if (targeted == m_targeted)
        return;
    m_targeted = targeted;
    if (m_onTargeted)
        m_onTargeted(targeted);
}

bool TemplateDropTarget::drop(const QMimeData& data)
{
    if (!m_store || !m_window)
        return false;
    // The id is asked for at drop time, not at construction, so the drop lands on the template the
    // owner shows now. A missing callback or a template the store no longer has refuses the drop.
    const std::optional<PhotoTemplate> photoTemplate
        = m_templateId ? m_store->photoTemplate(m_templateId()) : std::nullopt;
    if (!photoTemplate)
        return false;
    QList<TemplateDrop> items;
    try {
        items = templateDrops(data);
    } catch (const std::exception& error) {
        m_store->setErrorMessage(QString::fromUtf8(error.what()));
        return false;
    }
    return dropOnTemplate(items, *photoTemplate, *m_store, *m_window);
}

} // namespace corvia
