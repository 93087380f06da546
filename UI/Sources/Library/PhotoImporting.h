#pragma once

#include "FileImportDialog.h"
#include "PhotoImport.h"
#include "PhotoPicker.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QWidget;

namespace corvia {

class PhotoStore;
class PhotoWindowBinding;

// The library window's photo picker and file importer. The window root keeps one; every other
// view opens them only by setting the window's `choosingPhotos` or `choosingFiles` (and
// `importTemplate` first, when the chosen photos should get a template).
//
// The picker's items are loaded one after another, in the picker's order, and become photos
// named "Photo <n>" (n counting on from the photos in the library); the load fails as soon as
// their bytes add up to more than 240,000,000, without reading the rest. The importer's files
// and folders go through PhotoImport::files. Either way the import shows the new photos selected
// on the library page, closing an open editor, and with a template also shows all photos. A template set for the picker
// or the importer is taken by its first result and forgotten when both are closed with nothing pending.
//
// `importing()` is true from the moment picked items arrive until their load has ended; the
// root hands it to the views that must wait for it (AddPhotosMenu, OperationStatus).
class PhotoImporting final : public QObject {
    Q_OBJECT

public:
    static constexpr int pickerLimit = 30;
    static constexpr qint64 maximumPickedBytes = 240'000'000;

    // `root` is the window the dialogs belong to, and owns this object when given. The
    // presenters default to the desktop's.
    PhotoImporting(PhotoStore& store, PhotoWindowBinding& window, QWidget* root,
        std::shared_ptr<PhotoPickerPresenter> photoPresenter = nullptr, FileImportPresenter filePresenter = {});
    ~PhotoImporting() override;

    bool importing() const { return m_importing; }

    static QString tooMuchMemoryText();

signals:
    void importingChanged();

private:
    void windowChanged();
    void photosChosen(PhotoPicker::Result result);
    void filesChosen(const QStringList& paths);
    void setPicked(PickedPhotos picked);
    void setImporting(bool importing);
    // Takes the window's template for this import and clears it.
    std::optional<QUuid> takeTemplate();
    QCoro::Task<> loadPicked(PickedPhotos items, std::optional<QUuid> templateId);
    void imported(const QList<PhotoImport>& items, const std::optional<QUuid>& templateId);

    PhotoStore& m_store;
    QPointer<PhotoWindowBinding> m_window;
    QPointer<QWidget> m_root;
    PhotoPicker m_picker;
    FileImportPresenter m_filePresenter;
    PickedPhotos m_picked;
    bool m_importing = false;
    // The flags as last seen, so that only their changes count (not the window's first state).
    bool m_choosingPhotos = false;
    bool m_choosingFiles = false;
};

} // namespace corvia
