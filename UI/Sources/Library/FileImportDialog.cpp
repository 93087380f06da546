/*
 * A Qt-drawn import dialog that accepts files and folders together. accept() looks at the views'
 * own selection: with a folder in it, that selection is kept and the dialog closes without
 * QFileDialog's handling; otherwise the base class accepts as usual and selectedFiles() is used.
 * chosenPaths() picks whichever applies, and present() shows the dialog modelessly and hands the
 * result to a callback.
 */
#include "FileImportDialog.h"

#include "DesktopPhotoPresenter.h"
#include "PhotoFileTypes.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>

namespace corvia {

FileImportDialog::FileImportDialog(QWidget* parent)
    : QFileDialog(parent, QStringLiteral("Import Photos"), DesktopPhotoPresenter::picturesFolder())
{
    setObjectName(QStringLiteral("corvia.fileImporter"));
    // Only Qt's own dialog lets us accept folders and files together.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    // The patterns come from PhotoFileTypes, so the dialog lists only supported photo files.
    setNameFilter(PhotoFileTypes::nameFilter());
    // The filter reads "Images": its dozen patterns would not fit the dialog's width.
    setOption(QFileDialog::HideNameFilterDetails);
    setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
    fitDetailColumns(this);
}

QStringList FileImportDialog::selectedPaths() const
{
    // The views' selection, which (unlike selectedFiles() in this mode) keeps folders.
    QStringList paths;
    // The dialog holds a list view and a detail view, only one shown at a time; the hidden one is
    // skipped.
    for (const char* name : { "listView", "treeView" }) {
        const auto* view = findChild<QAbstractItemView*>(QLatin1String(name));
        if (!view || !view->isVisible() || !view->selectionModel())
            continue;
        QModelIndexList rows = view->selectionModel()->selectedRows();
        // Sorted by row, so paths follow their order on screen rather than the order they were
        // selected in.
        std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& left, const QModelIndex& right) { return left.row() < right.row(); });
        for (const QModelIndex& row : rows) {
            const QString path = row.data(QFileSystemModel::FilePathRole).toString();
            if (!path.isEmpty())
                paths.append(path);
        }
    }
    return paths;
}

void FileImportDialog::accept()
{
    const QStringList selection = selectedPaths();
    const bool hasFolder
        = std::any_of(selection.begin(), selection.end(), [](const QString& path) { return QFileInfo(path).isDir(); });
    // With a folder selected, QDialog::accept finishes directly, since QFileDialog::accept treats
    // a selected folder as one to enter.
    if (hasFolder) {
        m_chosen = selection;
        QDialog::accept();
        return;
    }
    // Cleared so that chosenPaths() falls back to selectedFiles() after a plain file choice.
    m_chosen.clear();
    QFileDialog::accept();
}

QStringList FileImportDialog::chosenPaths() const
{
    return m_chosen.isEmpty() ? selectedFiles() : m_chosen;
}

void fitDetailColumns(QFileDialog* dialog)
{
    auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!details)
        return;
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The name column takes the spare width; size, type and date keep their contents' width.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

void FileImportDialog::present(QWidget* parent, std::function<void(QStringList)> chosen)
{
    auto* dialog = new FileImportDialog(parent);
    // Deleted when closed, after the callback has read its paths.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
        // A cancelled dialog still calls back, with an empty list.
        chosen(result == QDialog::Accepted ? dialog->chosenPaths() : QStringList {});
    });
    dialog->open();
}

} // namespace corvia
