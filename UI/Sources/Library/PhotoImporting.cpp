/*
 * Turns the window's `choosingPhotos` and `choosingFiles` flags into dialogs, and their results
 * into library imports. windowChanged compares each flag with the value last seen: a rise opens
 * the picker or the file presenter, and a fall with nothing pending drops the template. Picked
 * items go through setPicked into the loadPicked coroutine, which reads them one by one. Chosen
 * paths go straight to imported. Both routes take the template through takeTemplate before
 * lowering their flag. imported hands the items to the store, and its callback shows the added
 * photos in the window.
 */
#include "PhotoImporting.h"

#include "AwaitWhileAlive.h"
#include "DesktopPhotoPresenter.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"

#include <exception>

namespace corvia {

// A null picker presenter or an empty file presenter is replaced by the desktop one. The window is
// held as a QPointer, so callbacks that arrive after it is gone can check it.
PhotoImporting::PhotoImporting(PhotoStore& store, PhotoWindowBinding& window, QWidget* root,
    std::shared_ptr<PhotoPickerPresenter> photoPresenter, FileImportPresenter filePresenter)
    : QObject(root)
    , m_store(store)
    , m_window(&window)
    , m_root(root)
    , m_picker(photoPresenter ? std::move(photoPresenter) : std::make_shared<DesktopPhotoPresenter>())
    , m_filePresenter(filePresenter ? std::move(filePresenter) : FileImportPresenter(&FileImportDialog::present))
    , m_choosingPhotos(window.state().choosingPhotos)
    , m_choosingFiles(window.state().choosingFiles)
{
    connect(&window, &PhotoWindowBinding::stateChanged, this, &PhotoImporting::windowChanged);
}

PhotoImporting::~PhotoImporting() = default;

QString PhotoImporting::tooMuchMemoryText()
{
    return QStringLiteral("These photos need more memory than one import supports. Choose a smaller group.");
}

void PhotoImporting::windowChanged()
{
    const PhotoWindowState& state = m_window->state();
    // A flag opens only on a false-to-true edge, so a write that leaves `choosingPhotos` true,
    // such as clearing the template, does not open a second chooser.
    const bool photosOpened = state.choosingPhotos && !m_choosingPhotos;
    const bool filesOpened = state.choosingFiles && !m_choosingFiles;
    const bool closed = (!state.choosingPhotos && m_choosingPhotos) || (!state.choosingFiles && m_choosingFiles);
    m_choosingPhotos = state.choosingPhotos;
    m_choosingFiles = state.choosingFiles;

    // Nothing is pending only when no load runs and no picked items wait. While loadPicked works,
    // `m_picked` is non-empty, so a closing flag keeps the template the load already took.
    if (closed && !m_importing && m_picked.isEmpty() && state.importTemplate)
        m_window->update([](PhotoWindowState& s) { s.importTemplate.reset(); });
    // The completion captures a raw `this`. The picker is a member, and its destructor marks
    // itself dead, so an answer arriving after this object is gone is dropped there.
    if (photosOpened)
        m_picker.choose(m_root,
            PhotoPickerRequest {
                PhotoPickerRequest::Selection::multiple, pickerLimit, QStringLiteral("Choose Photos") },
            [this](PhotoPicker::Result result) { photosChosen(std::move(result)); });
    if (filesOpened) {
        // The file presenter is not owned in the same way, so the callback checks a guarded
        // pointer before using this object.
        QPointer<PhotoImporting> self(this);
        m_filePresenter(m_root, [self](QStringList paths) {
            if (self)
                self->filesChosen(paths);
        });
    }
}

void PhotoImporting::photosChosen(PhotoPicker::Result result)
{
    // The items (and the template with them) are handed over before the flag goes down, since
    // closing with nothing pending forgets the template.
    if (result.refusal)
        m_store.setErrorMessage(QString::fromUtf8(result.refusal->what()));
    else
        setPicked(std::move(result.items));
    // Lowering the flag comes last. This way windowChanged sees `m_picked` already set and does
    // not drop a template that is in use.
    if (m_window)
        m_window->update([](PhotoWindowState& s) { s.choosingPhotos = false; });
}

void PhotoImporting::filesChosen(const QStringList& paths)
{
    // Closing without a choice reports nothing; the flag going down forgets the template.
    if (!paths.isEmpty()) {
        // Empty paths skip this, so the template stays until the flag falls and windowChanged
        // forgets it.
        const std::optional<QUuid> templateId = takeTemplate();
        imported(PhotoImport::files(paths), templateId);
    }
    if (m_window)
        m_window->update([](PhotoWindowState& s) { s.choosingFiles = false; });
}

void PhotoImporting::setPicked(PickedPhotos picked)
{
    // The items stay in `m_picked` until the load ends. An empty choice returns here with nothing
    // marked as importing.
    m_picked = std::move(picked);
    if (m_picked.isEmpty())
        return;
    setImporting(true);
    const std::optional<QUuid> templateId = takeTemplate();
    // The coroutine runs until its first read is awaited and then returns. It gets its own copy of
    // the list.
    loadPicked(m_picked, templateId);
}

void PhotoImporting::setImporting(bool importing)
{
    if (importing == m_importing)
        return;
    m_importing = importing;
    emit importingChanged();
}

std::optional<QUuid> PhotoImporting::takeTemplate()
{
    if (!m_window)
        return std::nullopt;
    const std::optional<QUuid> templateId = m_window->state().importTemplate;
    if (templateId)
        m_window->update([](PhotoWindowState& s) { s.importTemplate.reset(); });
    return templateId;
}

QCoro::Task<> PhotoImporting::loadPicked(PickedPhotos items, std::optional<QUuid> templateId)
{
    QList<PhotoImport> imports;
    std::optional<QString> failure;
    try {
        // Strictly one item at a time, and the running total checked after each, so a choice
        // that is too large stops before the items after it are read.
        qint64 total = 0;
        for (qsizetype index = 0; index < items.size(); ++index) {
            QFuture<QByteArray> reading = m_picker.load(items[index]);
            auto awaited = awaitWhileAlive(this, reading);
            const QByteArray bytes = co_await awaited;
            // For example, with three items of 100,000,000 bytes each, the total is 200,000,000
            // after the second and 300,000,000 after the third. That exceeds 240,000,000 and
            // throws, so no later item is handed to load.
            total += bytes.size();
            if (total > maximumPickedBytes)
                throw PhotoError::processing(tooMuchMemoryText());
            // With 5 photos in the library, item 0 becomes "Photo 6" and item 1 becomes "Photo 7".
            // The library size is read again on each pass.
            const qsizetype number = m_store.library().projects.size() + index + 1;
            imports.append(PhotoImport::data(QStringLiteral("Photo %1").arg(number), bytes));
        }
    } catch (const std::exception& error) {
        // Any failure discards the photos read so far, and only the message is shown.
        failure = QString::fromUtf8(error.what());
    }
    if (failure)
        m_store.setErrorMessage(failure);
    else
        imported(imports, templateId);
    // Both run after the outcome is reported, on success or failure, so importing() stays true for
    // the whole load.
    setImporting(false);
    m_picked.clear();
}

void PhotoImporting::imported(const QList<PhotoImport>& items, const std::optional<QUuid>& templateId)
{
    // An empty list is reported as an unreadable image rather than imported.
    if (items.isEmpty()) {
        m_store.setErrorMessage(QString::fromUtf8(PhotoError::unreadableImage().what()));
        return;
    }
    QPointer<PhotoWindowBinding> window = m_window;
    // A refused import (another operation runs) shows nothing.
    m_store.importPhotos(items, templateId, [window, withTemplate = templateId.has_value()](const QList<QUuid>& added) {
        if (!window)
            return;
        window->update([&](PhotoWindowState& s) {
            if (withTemplate)
                s.section = LibrarySection::all();
            s.showAdded(added);
        });
    });
}

} // namespace corvia
