#pragma once

#include "PhotoTemplate.h"
#include "TemplateDrop.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QMimeData;
class QWidget;

namespace corvia {

class PhotoStore;
class PhotoWindowBinding;

// A drop on a template. Library photos take the template's whole recipe as one edit (a photo
// dropped twice is edited once); any received files in the same drop are not imported and stay
// in the staging folder until it is emptied at the next launch. Without library photos, the
// received groups are imported in drop order with the template (importReceived). Returns
// whether the drop was taken: the edit started, or the import started or was deferred. A busy
// or closed store starts nothing and the drop is refused.
bool dropOnTemplate(const QList<TemplateDrop>& items, const PhotoTemplate& photoTemplate, PhotoStore& store,
    PhotoWindowBinding& window);

// Whether a drag offers something a template takes: photos of this library, or local image
// files or folders. Asking does not copy or render anything.
bool offersTemplateDrop(const QMimeData& data);

// Makes a widget a drop target for a template: it accepts drags that offersTemplateDrop, reports
// the hover through `targeted` (true on entering, false on leaving or dropping), and hands the
// drop's items (templateDrops) to dropOnTemplate with the store's template of the id `templateId`
// returns then; a template the store no longer has refuses the drop. A drop whose files cannot
// be staged is refused and its failure becomes the store's error message.
class TemplateDropTarget : public QObject {
    Q_OBJECT
public:
    TemplateDropTarget(QWidget& target, PhotoStore& store, PhotoWindowBinding& window,
        std::function<QUuid()> templateId, std::function<void(bool)> targeted);

    bool isTargeted() const { return m_targeted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTargeted(bool targeted);
    bool drop(const QMimeData& data);

    QPointer<PhotoStore> m_store;
    QPointer<PhotoWindowBinding> m_window;
    std::function<QUuid()> m_templateId;
    std::function<void(bool)> m_onTargeted;
    bool m_targeted = false;
};

} // namespace corvia
