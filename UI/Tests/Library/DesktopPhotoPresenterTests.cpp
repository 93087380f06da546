// The desktop photo picker where no portal answers: Qt's file dialog, titled for what is chosen
// and offering only the photo files the decoder reads; and where the choosers open.

#include "DesktopPhotoPresenter.h"
#include "FileChooserPortal.h"
#include "FileImportDialog.h"
#include "PhotoFileTypes.h"
#include "StoreTestSupport.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace corvia;
using corvia::testing::waitUntil;

TEST(DesktopPhotoPresenterTest, QtsDialogCarriesTheRequestsTitleAndThePhotoFileTypes)
{
    if (FileChooserPortal::isAvailable())
        GTEST_SKIP() << "a desktop portal answers on this bus";
    const struct {
        PhotoPickerRequest request;
        QFileDialog::FileMode mode;
    } cases[] = {
        { { PhotoPickerRequest::Selection::multiple, 30, "Choose Photos" }, QFileDialog::ExistingFiles },
        { { PhotoPickerRequest::Selection::single, 1, "Choose a Logo" }, QFileDialog::ExistingFile },
        { { PhotoPickerRequest::Selection::single, 1, "Choose a Background Photo" }, QFileDialog::ExistingFile },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.title.toStdString());
        QWidget window;
        window.show();
        std::optional<qsizetype> picked;
        DesktopPhotoPresenter().present(&window, c.request, [&](const PickedPhotos& items) { picked = items.size(); });
        auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("corvia.photoPicker"));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), c.request.title);
        EXPECT_EQ(dialog->fileMode(), c.mode);
        EXPECT_EQ(dialog->nameFilters(), QStringList({ PhotoFileTypes::nameFilter() }));
        dialog->reject();
        waitUntil([&] { return picked.has_value(); });
        EXPECT_EQ(picked, 0);
    }
}

// The choosers open in the Pictures folder; where there is none, in the home folder, not on a
// missing folder whose name Qt's dialog would offer as the file to choose.
TEST(DesktopPhotoPresenterTest, TheChoosersOpenInPicturesOrElseAtHome)
{
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
    for (const bool hasPictures : { false, true }) {
        SCOPED_TRACE(hasPictures ? "with Pictures" : "without Pictures");
        if (hasPictures)
            ASSERT_TRUE(QDir(home.path()).mkdir("Pictures"));
        const QString start = hasPictures ? home.filePath("Pictures") : home.path();
        EXPECT_EQ(DesktopPhotoPresenter::picturesFolder(), start);
        FileImportDialog importer;
        EXPECT_EQ(QDir(importer.directory()), QDir(start));
        EXPECT_EQ(importer.findChild<QLineEdit*>("fileNameEdit")->text(), QString());
    }
    qputenv("HOME", savedHome);
    if (savedConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig);
}
