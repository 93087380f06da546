#pragma once

#include <QFileDialog>
#include <QStringList>

#include <functional>

namespace corvia {

// Puts up the file importer for `parent` and calls `chosen` once, on the GUI thread, with the
// chosen paths (files and folders together), or with none when it was closed without a choice.
// Tests hand PhotoImporting a script of their own in place of the dialog.
using FileImportPresenter = std::function<void(QWidget* parent, std::function<void(QStringList)> chosen)>;

// The file importer: Qt's own file dialog showing images and folders, in which several image
// files and folders may be chosen together. Qt's dialog on its own either chooses files or one
// folder; here Open with folders among the selection accepts the whole selection instead of
// entering the folder (a double click still enters it). It opens where the photo picker does
// (DesktopPhotoPresenter::picturesFolder).
class FileImportDialog final : public QFileDialog {
    Q_OBJECT

public:
    explicit FileImportDialog(QWidget* parent = nullptr);

    // The paths chosen when the dialog was accepted, in the order the list shows them.
    QStringList chosenPaths() const;

    // The presenter of the real dialog, window-modal to the parent.
    static void present(QWidget* parent, std::function<void(QStringList)> chosen);

    void accept() override;

private:
    QStringList selectedPaths() const;

    QStringList m_chosen;
};

// Lets the detail view of Qt's file dialog show each column whole: the name takes the room
// left over, size, kind and date are as wide as what they show.
void fitDetailColumns(QFileDialog* dialog);

} // namespace corvia
