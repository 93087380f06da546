// The photo picker and the file importer of a library window, driven through scripted choosers
// over a real store: the picker's limits, the lazy one-by-one load, the photos' names and the
// import template that a chooser takes once.

#include "PhotoImporting.h"
#include "PhotoWindowBinding.h"
#include "RealStoreSupport.h"
#include "StoreTestSupport.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>

using namespace corvia;
using namespace corvia::testing;

namespace {

// A picked item of `size` bytes, made only when read; it counts its reads.
class ScriptedItem final : public PickedPhoto {
public:
    // Each data() call builds `size` bytes of 'p' and bumps the read count. This lets a test see
    // which items the importer read and how often.
    explicit ScriptedItem(qint64 size)
        : m_size(size)
    {
    }
    QByteArray data() const override
    {
        ++m_reads;
        return QByteArray(m_size, 'p');
    }
    int reads() const { return m_reads; }

private:
    qint64 m_size;
    // Mutable because data() is const, and atomic so that counts stay exact if data() runs on a
    // different thread from the test's reads().
    mutable std::atomic<int> m_reads = 0;
};

// A chooser that shows nothing and answers when the test says so.
class ScriptedPresenter final : public PhotoPickerPresenter {
public:
    // Records the request and holds the callback; nothing appears on screen until the test calls
    // answer.
    void present(QWidget*, const PhotoPickerRequest& request, std::function<void(PickedPhotos)> chosen) override
    {
        requests.append(request);
        m_pending = std::move(chosen);
    }
    bool isShowing() const { return bool(m_pending); }
    void answer(PickedPhotos items)
    {
        // Empties the pending callback before calling it. isShowing is then false during and after
        // the call, and a callback that presents again stores its new pending callback without it
        // being cleared.
        auto pending = std::exchange(m_pending, {});
        pending(std::move(items));
    }

    QList<PhotoPickerRequest> requests;

private:
    std::function<void(PickedPhotos)> m_pending;
};

// Shared pointers let the test keep each item to read its count after the importer has been handed
// the same objects.
QList<std::shared_ptr<ScriptedItem>> items(std::initializer_list<qint64> sizes)
{
    QList<std::shared_ptr<ScriptedItem>> made;
    for (qint64 size : sizes)
        made.append(std::make_shared<ScriptedItem>(size));
    return made;
}

PickedPhotos picked(const QList<std::shared_ptr<ScriptedItem>>& scripted)
{
    // Builds the importer's list from the same pointers, converted to the base type.
    return PickedPhotos(scripted.begin(), scripted.end());
}

class PhotoImportingTest : public StoreTest {
protected:
    // Tests fill stored.projects before calling this, since the store is opened here. The file
    // chooser only stores its callback in fileAnswer, so a test answers it later by hand.
    void start()
    {
        openStore();
        importing = std::make_unique<PhotoImporting>(*store, window, nullptr, presenter,
            [this](QWidget*, std::function<void(QStringList)> chosen) { fileAnswer = std::move(chosen); });
    }
    // The importer was built over *store and the binding, so it goes before the base teardown.
    void TearDown() override
    {
        importing.reset();
        StoreTest::TearDown();
    }
    // Opens the picker, answers it and waits until the picked photos are loaded and imported.
    void pick(const PickedPhotos& items)
    {
        window.update([](PhotoWindowState& s) { s.choosingPhotos = true; });
        ASSERT_TRUE(presenter->isShowing());
        presenter->answer(items);
        EXPECT_FALSE(window.state().choosingPhotos) << "closing the picker lowers its flag";
        waitUntil([&] { return !importing->importing(); });
        settle();
    }
    // Imported photos are expected at the front of the library, so the first `count` entries are
    // the newest.
    QStringList names(int count) const
    {
        QStringList found;
        for (int index = 0; index < count; ++index)
            found << store->library().projects[index].name;
        return found;
    }

    std::shared_ptr<ScriptedPresenter> presenter = std::make_shared<ScriptedPresenter>();
    std::function<void(QStringList)> fileAnswer;
    PhotoWindowBinding window;
    std::unique_ptr<PhotoImporting> importing;
};

// With five photos already stored, three picks become "Photo 6" to "Photo 8" at the front, all
// selected. The request asks for up to 30 photos with multiple selection.
TEST_F(PhotoImportingTest, PickedPhotosAreNamedOnFromTheLibrarysCountAndSelected)
{
    stored.projects << samplePhoto("Four") << samplePhoto("Five");
    start();
    pick(picked(items({ 10, 20, 30 })));
    ASSERT_EQ(store->library().projects.size(), 8);
    EXPECT_EQ(names(3), QStringList({ "Photo 6", "Photo 7", "Photo 8" }));
    EXPECT_EQ(window.state().selection.size(), 3);
    EXPECT_TRUE(window.state().selection.contains(store->library().projects[0].id));
    EXPECT_EQ(presenter->requests[0].limit, 30);
    EXPECT_EQ(presenter->requests[0].selection, PhotoPickerRequest::Selection::multiple);
    EXPECT_EQ(presenter->requests[0].title, "Choose Photos");
}

// Items are read one by one while their total stays within 240,000,000 bytes. In "one byte over",
// 100M + 100M + 40,000,001 = 240,000,001 passes the limit at the third item, so nothing is
// imported and the fourth item is never read.
TEST_F(PhotoImportingTest, TheLoadStopsAtTheFirstByteOverTheLimit)
{
    const QString memoryText = "These photos need more memory than one import supports. Choose a smaller group.";
    struct Case {
        const char* name;
        std::initializer_list<qint64> sizes;
        int imported;
        // Items from this position on are never read.
        int unreadFrom;
    };
    const Case cases[] = {
        { "exactly the limit", { 100'000'000, 100'000'000, 40'000'000 }, 3, 3 },
        { "one byte over", { 100'000'000, 100'000'000, 40'000'001, 1 }, 0, 3 },
        { "over with the first item", { 240'000'001, 1, 1 }, 0, 1 },
    };
    start();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Errors stay set across picks, so each case clears the last one.
        store->setErrorMessage(std::nullopt);
        const qsizetype before = store->library().projects.size();
        const auto scripted = items(test.sizes);
        pick(picked(scripted));
        EXPECT_EQ(store->library().projects.size() - before, test.imported);
        // The memory message is expected exactly when nothing was imported.
        EXPECT_EQ(store->errorMessage(), test.imported ? std::nullopt : std::optional<QString>(memoryText));
        for (int index = 0; index < scripted.size(); ++index)
            EXPECT_EQ(scripted[index]->reads(), index < test.unreadFrom ? 1 : 0) << "item " << index;
    }
}

TEST_F(PhotoImportingTest, RefusedOrEmptyChoicesImportNothing)
{
    start();
    const qsizetype before = store->library().projects.size();

    // Thirty-one items, one more than the picker's limit of 30; the count alone refuses them, so
    // no item is read.
    const auto tooMany
        = items({ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 });
    pick(picked(tooMany));
    EXPECT_EQ(store->errorMessage(), "You can choose up to 30 photos at a time. Choose a smaller group.");
    EXPECT_TRUE(std::all_of(tooMany.begin(), tooMany.end(), [](const auto& item) { return item->reads() == 0; }))
        << "refused before anything is read";

    store->setErrorMessage(std::nullopt);
    // The zero-byte second item fails the load as an unreadable image, and the load stops there,
    // leaving the third item unread.
    const auto withoutData = items({ 10, 0, 10 });
    pick(picked(withoutData));
    EXPECT_EQ(store->errorMessage(), QString::fromUtf8(PhotoError::unreadableImage().what()));
    EXPECT_EQ(withoutData[2]->reads(), 0);

    store->setErrorMessage(std::nullopt);
    // An empty answer is a cancelled picker: no error and no new photo.
    pick({});
    EXPECT_FALSE(store->errorMessage());
    EXPECT_EQ(store->library().projects.size(), before);
}

// PickedPhotoFile reads its file only when loaded. A missing second file fails the whole pick,
// including the readable first, and the error names the file, not the full path.
TEST_F(PhotoImportingTest, PickedFilesAreReadWhenLoadedAndAMissingOneFailsTheWholeLoad)
{
    start();
    QTemporaryDir folder;
    const QString photo = folder.filePath("mug.png");
    Platform::testing::writeFile(photo, productPhoto());
    const qsizetype before = store->library().projects.size();

    pick({ std::make_shared<PickedPhotoFile>(photo), std::make_shared<PickedPhotoFile>(folder.filePath("gone.png")) });
    ASSERT_TRUE(store->errorMessage());
    EXPECT_TRUE(store->errorMessage()->startsWith("Unable to read gone.png")) << store->errorMessage()->toStdString();
    EXPECT_EQ(store->library().projects.size(), before);

    store->setErrorMessage(std::nullopt);
    pick({ std::make_shared<PickedPhotoFile>(photo) });
    EXPECT_FALSE(store->errorMessage());
    ASSERT_EQ(store->library().projects.size(), before + 1);
}

// An import template is taken by the next pick and cleared after it. The pick also switches the
// section to all photos and selects the new photo.
TEST_F(PhotoImportingTest, ATemplateIsUsedOnceAndForgottenWhenThePickerClosesEmpty)
{
    start();
    const QUuid templateId = store->library().templates[0].id;
    const auto chooseForTemplate = [&] {
        window.update([&](PhotoWindowState& s) {
            s.section = LibrarySection::templatePage(templateId);
            s.importTemplate = templateId;
        });
    };

    chooseForTemplate();
    pick(picked(items({ 10 })));
    EXPECT_EQ(window.state().importTemplate, std::nullopt);
    EXPECT_EQ(window.state().section, LibrarySection::all()) << "an import with a template shows all photos";
    EXPECT_EQ(window.state().selection, QSet<QUuid>({ store->library().projects[0].id }));

    chooseForTemplate();
    // An empty pick clears the template too, so it does not wait for a later pick.
    pick({});
    EXPECT_EQ(window.state().importTemplate, std::nullopt);

    // The next pick, without a template, leaves the section alone.
    window.update([&](PhotoWindowState& s) { s.section = LibrarySection::templatePage(templateId); });
    pick(picked(items({ 10 })));
    EXPECT_EQ(window.state().section, LibrarySection::templatePage(templateId));
}

// The file chooser is answered through the stored callback; std::exchange empties fileAnswer, so
// each later answer needs a fresh request.
TEST_F(PhotoImportingTest, TheFileImporterImportsImagesAndRejectsATextFile)
{
    start();
    QTemporaryDir folder;
    const QString text = folder.filePath("notes.txt");
    Platform::testing::writeFile(text, "not a photo");
    const QString photo = folder.filePath("Blue mug.png");
    Platform::testing::writeFile(photo, productPhoto());
    const QUuid templateId = store->library().templates[0].id;

    window.update([](PhotoWindowState& s) { s.choosingFiles = true; });
    ASSERT_TRUE(fileAnswer);
    std::exchange(fileAnswer, {})({ text });
    // Checked without settling, so the refusal of a lone text file must be recorded by the time
    // the answer returns.
    EXPECT_EQ(store->errorMessage(), QString::fromUtf8(PhotoError::unreadableImage().what()));
    EXPECT_FALSE(window.state().choosingFiles);

    store->setErrorMessage(std::nullopt);
    window.update([&](PhotoWindowState& s) {
        s.importTemplate = templateId;
        s.choosingFiles = true;
    });
    // With a photo among the files, the text file is skipped without error. The photo's name comes
    // from its file name without the extension.
    std::exchange(fileAnswer, {})({ text, photo });
    settle();
    EXPECT_FALSE(store->errorMessage());
    EXPECT_EQ(store->library().projects[0].name, "Blue mug");
    EXPECT_EQ(window.state().importTemplate, std::nullopt);
    EXPECT_EQ(window.state().selection, QSet<QUuid>({ store->library().projects[0].id }));
}

// The folder holds a hidden file, a hidden folder and a link back to itself. Only the one visible
// image must be imported, once, with the link loop neither repeating it nor hanging.
TEST_F(PhotoImportingTest, AChosenFolderImportsItsVisibleImagesDespiteALinkLoop)
{
    start();
    QTemporaryDir chosen;
    const QDir folder(chosen.path());
    folder.mkpath("Shoes/.thumbnails");
    Platform::testing::writeFile(folder.filePath("Shoes/red.png"), productPhoto());
    Platform::testing::writeFile(folder.filePath("Shoes/.hidden.png"), productPhoto());
    Platform::testing::writeFile(folder.filePath("Shoes/.thumbnails/red.png"), productPhoto());
    ASSERT_TRUE(QFile::link(folder.filePath("Shoes"), folder.filePath("Shoes/again")));

    window.update([](PhotoWindowState& s) { s.choosingFiles = true; });
    std::exchange(fileAnswer, {})({ folder.filePath("Shoes") });
    settle();
    EXPECT_FALSE(store->errorMessage());
    ASSERT_EQ(store->library().projects.size(), stored.projects.size() + 1);
    EXPECT_EQ(store->library().projects[0].name, "red");
}

TEST_F(PhotoImportingTest, ABusyStoreRefusesThePickedPhotosSilently)
{
    start();
    // Holding the processor keeps the first import running, so the store is busy when the picked
    // photo arrives.
    processor->setHeld(true);
    const auto running = store->importPhotos({ PhotoImport::data("other", "bytes") });
    ASSERT_TRUE(running);
    const qsizetype before = store->library().projects.size();
    window.update([](PhotoWindowState& s) { s.choosingPhotos = true; });
    presenter->answer(picked(items({ 10 })));
    waitUntil([&] { return !importing->importing(); });
    // A busy store refuses the pick without setting an error message.
    EXPECT_FALSE(store->errorMessage());
    processor->setHeld(false);
    settle();
    EXPECT_EQ(store->library().projects.size(), before + 1) << "only the running import added a photo";
}

} // namespace
