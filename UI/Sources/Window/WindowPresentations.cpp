/*
 * Mirrors the window state's sheet and delete request as window-modal dialogs over the root
 * widget. windowChanged() runs on every state change and reconciles both. A sheet is opened, kept
 * or replaced according to its id, and the delete confirmation is opened, updated or closed
 * according to the set of photos being deleted. When the user finishes a dialog, its handler
 * clears the matching state field, and a confirmed delete also asks the store to delete the
 * photos.
 */
#include "WindowPresentations.h"

#include "ExportView.h"
#include "NameSheet.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"

#include <QMessageBox>
#include <QPushButton>

namespace corvia {

QString WindowPresentations::deleteTitle(qsizetype count)
{
    // Zero and one both give the singular title; 3 gives "Delete 3 photos and their edits?".
    if (count <= 1)
        return QStringLiteral("Delete this photo and its edits?");
    return QStringLiteral("Delete %1 photos and their edits?").arg(count);
}

WindowPresentations::WindowPresentations(PhotoStore& store, PhotoWindowBinding& window, QWidget* root)
    : QObject(root)
    , m_store(&store)
    , m_window(&window)
    , m_root(root)
{
    connect(&window, &PhotoWindowBinding::stateChanged, this, &WindowPresentations::windowChanged);
    windowChanged();
}

void WindowPresentations::windowChanged()
{
    presentSheet();
    presentConfirmation();
}

void WindowPresentations::dismissSheet()
{
    if (!m_sheet)
        return;
    QDialog* closing = m_sheet;
    // m_sheet is cleared before close(), so the finished handler from presentSheet sees a
    // different sheet and leaves the state alone; deleteLater is used because this may run while
    // the dialog is still handling a signal.
    m_sheet = nullptr;
    m_sheetId.clear();
    closing->close();
    closing->deleteLater();
}

void WindowPresentations::presentSheet()
{
    if (!m_window || !m_root)
        return;
    const std::optional<WindowSheet>& wanted = m_window->state().sheet;
    if (!wanted) {
        dismissSheet();
        return;
    }
    const QString id = wanted->id();
    // The same sheet id keeps the open dialog; a different id replaces it with a new one.
    if (m_sheet && id == m_sheetId)
        return;
    dismissSheet();
    QDialog* sheet = makeSheet();
    m_sheet = sheet;
    m_sheetId = id;
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // A sheet replaced or dismissed from the state leaves the state alone.
        if (m_sheet != sheet)
            return;
        // Clearing m_sheet before updating the state means the state change that follows finds no
        // sheet left to dismiss.
        m_sheet = nullptr;
        m_sheetId.clear();
        sheet->deleteLater();
        if (m_window)
            m_window->update([](PhotoWindowState& state) { state.sheet.reset(); });
    });
    sheet->open();
}

QDialog* WindowPresentations::makeSheet()
{
    PhotoStore& store = *m_store;
    // Called only after presentSheet has seen a sheet in the state, so the optional is set here.
    const WindowSheet::Value& value = m_window->state().sheet->value;
    if (const auto* exporting = std::get_if<WindowSheet::Export>(&value))
        return new ExportView(store, exporting->photos, m_root);
    if (const auto* renaming = std::get_if<WindowSheet::RenameTemplate>(&value)) {
        const std::optional<PhotoTemplate> found = store.photoTemplate(renaming->templateId);
        if (!found) {
            // The template went away meanwhile: an empty sheet the user can only close.
            auto* empty = new QDialog(m_root);
            empty->setObjectName(QStringLiteral("corvia.template.rename"));
            return empty;
        }
        QPointer<PhotoStore> target = &store;
        const QUuid id = renaming->templateId;
        // The store is captured as a QPointer, so a rename after the store is gone does nothing;
        // the field starts with the template's current name.
        return new NameSheet(
            QStringLiteral("Rename template"), QStringLiteral("Rename"), QStringLiteral("corvia.template.rename"),
            [target, id](const QString& name) {
                if (target)
                    target->renameTemplate(id, name);
            },
            found->name, m_root);
    }
    // Any sheet that is neither an export nor a rename is read as a save-template sheet, whose
    // name field starts empty.
    const QUuid photo = std::get<WindowSheet::SaveTemplate>(value).photo;
    QPointer<PhotoStore> target = &store;
    return new NameSheet(
        QStringLiteral("Save as template"), QStringLiteral("Save"), QStringLiteral("corvia.template"),
        [target, photo](const QString& name) {
            if (!target)
                return;
            // The photo may have been deleted while the sheet was up; then nothing is saved.
            if (const std::optional<PhotoProject> project = target->project(photo))
                target->saveTemplate(name, project->edit.recipe);
        },
        QString(), m_root);
}

void WindowPresentations::presentConfirmation()
{
    if (!m_window || !m_root)
        return;
    const std::optional<QSet<QUuid>>& deleting = m_window->state().deleting;
    if (!deleting) {
        if (m_confirmation) {
            QMessageBox* closing = m_confirmation;
            m_confirmation = nullptr;
            closing->close();
            closing->deleteLater();
        }
        return;
    }
    // With the box already open, a new delete set replaces the remembered one and the text is
    // updated for its count, without opening a second box.
    if (m_confirmation) {
        m_confirming = *deleting;
        m_confirmation->setText(deleteTitle(deleting->size()));
        return;
    }
    m_confirming = *deleting;
    auto* box = new QMessageBox(m_root);
    box->setObjectName(QStringLiteral("corvia.delete"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(deleteTitle(deleting->size()));
    box->setText(deleteTitle(deleting->size()));
    box->setInformativeText(deleteMessage());
    QPushButton* confirm = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("corvia.delete.confirm"));
    // Linux dialogs have no implicit way out, so Cancel is spelled out; it deletes nothing.
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("corvia.delete.cancel"));
    // Cancel is the default and escape button, so Enter or Escape never deletes.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    m_confirmation = box;
    connect(box, &QDialog::finished, this, [this, box, confirm] {
        if (m_confirmation != box)
            return;
        m_confirmation = nullptr;
        box->deleteLater();
        // Only a click on Delete confirms; any other way the box finishes, including closing it,
        // deletes nothing.
        const bool confirmed = box->clickedButton() == confirm;
        // The ids are taken from m_confirming before the state is reset, and the photos are
        // deleted only after the delete request is cleared from the window state.
        const QSet<QUuid> ids = m_confirming;
        if (m_window)
            m_window->update([](PhotoWindowState& state) { state.deleting.reset(); });
        if (confirmed && m_store)
            m_store->deletePhotos(ids);
    });
    box->open();
}

} // namespace corvia
