// The file importer's dialog: folders and files chosen together are accepted as one choice,
// and only images and folders are listed.

#include "FileImportDialog.h"
#include "StoreTestSupport.h"
#include "TestFiles.h"

#include <QDir>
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
        Platform::testing::writeFile(folder.filePath("mug.png"), "png");
        Platform::testing::writeFile(folder.filePath("notes.txt"), "text");
        dialog.setDirectory(folder.path());
        dialog.show();
        view = dialog.findChild<QListView*>("listView");
        ASSERT_TRUE(view);
        waitUntil([&] { return listed().size() == 2; });
    }
    QStringList listed() const
    {
        QStringList names;
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            names << view->model()->index(row, 0, view->rootIndex()).data().toString();
        names.sort();
        return names;
    }
    void select(const QStringList& names)
    {
        view->selectionModel()->clearSelection();
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
            if (names.contains(index.data().toString()))
                view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    QTemporaryDir folder;
    FileImportDialog dialog;
    QListView* view = nullptr;
};

TEST_F(FileImportDialogTest, ListsImagesAndFoldersOnly)
{
    EXPECT_EQ(listed(), QStringList({ "Shoes", "mug.png" }));
}

TEST_F(FileImportDialogTest, AcceptsAFolderTogetherWithAFile)
{
    select({ "Shoes", "mug.png" });
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QStringList chosen = dialog.chosenPaths();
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
