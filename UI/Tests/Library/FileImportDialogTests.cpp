// The file importer's dialog: folders and files chosen together are accepted as one choice,
// and only folders and the photo files the decoder reads are listed.

#include "FileImportDialog.h"
#include "PhotoFileTypes.h"
#include "StoreTestSupport.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QListView>
#include <QTemporaryDir>

using corvia::FileImportDialog;
using corvia::testing::waitUntil;

namespace {

class FileImportDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(folder.path()).mkdir("Shoes");
        // The contents are short texts rather than decodable images, so which of these files the
        // dialog lists depends on their names.
        Platform::testing::writeFile(folder.filePath("mug.png"), "png");
        Platform::testing::writeFile(folder.filePath("notes.txt"), "text");
        // Image files the decoder does not read are not offered.
        Platform::testing::writeFile(folder.filePath("logo.svg"), "<svg xmlns='http://www.w3.org/2000/svg'/>");
        Platform::testing::writeFile(folder.filePath("layers.psd"), "8BPS");
        Platform::testing::writeFile(folder.filePath("label.eps"), "%!PS-Adobe-3.0 EPSF-3.0");
        Platform::testing::writeFile(folder.filePath("tile.bmp"), "BM");
        // An upper-case extension: the listing test expects this file to appear, so the match
        // ignores case.
        Platform::testing::writeFile(folder.filePath("SHOE.JPG"), "jpeg");
        // The view fills in as the model reads the folder, which it reports once done.
        auto* model = dialog.findChild<QFileSystemModel*>();
        ASSERT_TRUE(model);
        // Connected before setDirectory so the signal for this folder cannot be missed.
        // directoryLoaded may also report other paths, so only a QDir equal to the temporary
        // folder counts, and the || keeps the flag true once set.
        QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog,
            [this](const QString& path) { loaded = loaded || QDir(path) == QDir(folder.path()); });
        dialog.setDirectory(folder.path());
        dialog.show();
        view = dialog.findChild<QListView*>("listView");
        ASSERT_TRUE(view);
        // Without this wait the view's rows could still be empty when a test reads them.
        waitUntil([&] { return loaded; });
    }
    QStringList listed() const
    {
        QStringList names;
        // Rows are read under the view's root index, which is the shown folder, and through the
        // view's own model, so the names are what the view displays.
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            names << view->model()->index(row, 0, view->rootIndex()).data().toString();
        // The default sort is case-sensitive, so upper-case letters come first: "SHOE.JPG"
        // precedes "Shoes" because 'E' sorts before 'e', and both precede "mug.png". That gives
        // the order expected in ListsPhotoFilesAndFoldersOnly.
        names.sort();
        return names;
    }
    void select(const QStringList& names)
    {
        // Cleared first so that only the named rows end up selected. A name with no matching row
        // is skipped without error.
        view->selectionModel()->clearSelection();
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
            if (names.contains(index.data().toString()))
                view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Members are built in this order and destroyed in reverse, so the dialog goes before the
    // temporary folder is removed.
    QTemporaryDir folder;
    FileImportDialog dialog;
    QListView* view = nullptr;
    bool loaded = false;
};

TEST_F(FileImportDialogTest, ListsPhotoFilesAndFoldersOnly)
{
    EXPECT_EQ(listed(), QStringList({ "SHOE.JPG", "Shoes", "mug.png", "tile.bmp" }));
    EXPECT_EQ(dialog.nameFilters(), QStringList({ corvia::PhotoFileTypes::nameFilter() }));
}

TEST_F(FileImportDialogTest, AcceptsAFolderTogetherWithAFile)
{
    select({ "Shoes", "mug.png" });
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QStringList chosen = dialog.chosenPaths();
    // Sorted because the test does not fix the order in which chosenPaths returns the folder and
    // the file.
    chosen.sort();
    EXPECT_EQ(chosen, QStringList({ folder.filePath("Shoes"), folder.filePath("mug.png") }));
}

TEST_F(FileImportDialogTest, AcceptsFilesAlone)
{
    select({ "mug.png" });
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenPaths(), QStringList({ folder.filePath("mug.png") }));
}

} // namespace
