// The desktop photo picker where no portal answers: Qt's file dialog, titled for what is chosen
// and offering only the photo files the decoder reads.

#include "DesktopPhotoPresenter.h"
#include "FileChooserPortal.h"
#include "PhotoFileTypes.h"
#include "StoreTestSupport.h"

#include <QFileDialog>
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
