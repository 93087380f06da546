/*
 * Tests how PhotoStore opens, reloads and reopens its library. The Documents permission it reads
 * decides whether storage is read at all, while openLibrary and withLibrary ask for access when it
 * is still undetermined. Storage failures leave the library closed, or keep the open one, and set
 * an error message. Each test builds the store over gated storage, scripted permissions and an
 * event sink through makeStore or openStore. drive and waitUntil pump the Qt event loop until the
 * store's futures or the awaited condition finish.
 */
#include "StoreTestSupport.h"

#include "PhotoError.h"

#include <QSignalSpy>

using namespace corvia;
using namespace corvia::testing;
using Call = GatedStorage::Call;
using PermissionKit::PermissionState;
using PermissionKit::SystemPermission;

namespace {

// Expected from cannotAddNotice whenever Documents access counts as refused, that is denied or
// needsRelaunch.
const QString refusedNotice
    = QStringLiteral("To add photos, give your user account access to Documents › Corvia in the file manager.");
// Expected from cannotAddNotice in every other case, including a granted, open and idle store, so
// the notice text depends only on refusal.
const QString busyNotice = QStringLiteral("Finish the current task, then drop the photos again.");

} // namespace

TEST_F(StoreTest, LoadOpensOnlyWithDocumentsAccessGranted)
{
    // One row per permission state: whether load opens the library, whether adding photos is still
    // offered, and whether access reads as refused.
    struct Case {
        PermissionState access;
        bool opens;
        bool canAdd;
        bool refused;
    };
    // notDetermined keeps adding on offer without opening, because access can still be asked for
    // later (see OpenLibraryAsksForAccessOnce); the two refused states offer nothing.
    const Case cases[] {
        { PermissionState::granted, true, true, false },
        { PermissionState::notDetermined, false, true, false },
        { PermissionState::denied, false, false, true },
        { PermissionState::needsRelaunch, false, false, true },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(toString(item.access).toStdString());
        // A fresh store and fixtures per row, so the call and ready counts below start from zero
        // each time.
        makeStore(item.access);
        drive(store->load());
        EXPECT_EQ(store->documentsAccess(), item.access);
        EXPECT_EQ(store->isReady(), item.opens);
        EXPECT_EQ(store->canAddPhotos(), item.canAdd);
        EXPECT_EQ(store->isDocumentsRefused(), item.refused);
        EXPECT_EQ(store->cannotAddNotice(), item.refused ? refusedNotice : busyNotice);
        // Storage is read only when the permission allows opening, and the sink hears of readiness
        // exactly then.
        EXPECT_EQ(storage->inner().callCount(Call::load), item.opens ? 1 : 0);
        EXPECT_EQ(sink->readyCount, item.opens ? 1 : 0);
        // load only reads the permission state; it never asks the user for access.
        EXPECT_TRUE(permissions->requests().empty());
        EXPECT_FALSE(store->isBusy());
    }
}

TEST_F(StoreTest, OpeningPublishesTheLibraryAndItsStatus)
{
    // A status set on the storage before loading, to check that it is published unchanged.
    PhotoStorageStatus status { PhotoLibraryLocation::iCloud, 2, QStringLiteral("/home/ann/Documents/Corvia") };
    makeStore();
    storage->inner().setStatus(status);
    QSignalSpy ready(store.get(), &PhotoStore::isReadyChanged);
    drive(store->load());
    QStringList names;
    for (const PhotoProject& photo : store->library().projects)
        names << photo.name;
    // The default sample library, in stored order.
    EXPECT_EQ(names, (QStringList { "Mug", "Lamp", "Chair" }));
    EXPECT_EQ(store->library().revision, 0);
    EXPECT_EQ(store->storageStatus(), status);
    // The opening's progress title is still reported after the load has finished.
    EXPECT_EQ(store->progress(), QStringLiteral("Opening your library"));
    EXPECT_EQ(ready.count(), 1);

    // Loading again while open reads nothing.
    drive(store->load());
    // A second load on an open store is a no-op, so the storage load count stays at one.
    EXPECT_EQ(storage->inner().callCount(Call::load), 1);
}

TEST_F(StoreTest, OpenLibraryAsksForAccessOnce)
{
    // The second state is what the scripted permissions turn to once access is requested (here) or
    // the settings are visited (later tests).
    makeStore(PermissionState::notDetermined, PermissionState::granted);
    drive(store->load());
    EXPECT_TRUE(store->canAddPhotos());
    EXPECT_TRUE(drive(store->openLibrary()));
    EXPECT_TRUE(store->isReady());
    EXPECT_EQ(store->documentsAccess(), PermissionState::granted);
    // Already open, so this returns true without a second request, keeping the request count at
    // one.
    EXPECT_TRUE(drive(store->openLibrary()));
    EXPECT_EQ(permissions->requests().size(), 1u);
}

TEST_F(StoreTest, WithLibraryRunsOtherwiseWhenAccessIsRefused)
{
    makeStore(PermissionState::notDetermined, PermissionState::denied);
    bool performed = false;
    bool refused = false;
    // The second callback runs instead of the first when the request ends in refusal.
    store->withLibrary([&] { performed = true; }, [&] { refused = true; });
    // The request answers asynchronously, so the loop is pumped until one of the callbacks has
    // run.
    waitUntil([&] { return refused || performed; });
    EXPECT_FALSE(performed);
    EXPECT_EQ(store->documentsAccess(), PermissionState::denied);
    EXPECT_TRUE(store->isDocumentsRefused());

    // Once open, the action runs at once.
    makeStore();
    drive(store->load());
    performed = false;
    store->withLibrary([&] { performed = true; });
    // With the library open, withLibrary runs the action synchronously, before returning.
    EXPECT_TRUE(performed);
}

TEST_F(StoreTest, OpenLibraryWhileOpeningReturnsFalse)
{
    makeStore();
    // Holding the load keeps the opening in flight, so the store stays busy and stops offering
    // additions.
    storage->hold(Call::load);
    auto opening = store->openLibrary();
    EXPECT_TRUE(store->isBusy());
    EXPECT_FALSE(store->canAddPhotos());
    // A second openLibrary during the opening finishes false instead of waiting for the first.
    EXPECT_FALSE(drive(store->openLibrary()));
    // A load during the opening starts no second storage read, as the final count of one shows.
    drive(store->load());
    // No undo is admitted while the opening is in flight.
    EXPECT_FALSE(store->undo(QUuid::createUuid()).has_value());
    storage->release(Call::load);
    EXPECT_TRUE(drive(std::move(opening)));
    EXPECT_EQ(storage->inner().callCount(Call::load), 1);
}

TEST_F(StoreTest, StorageRefusingTheFolderReadsAsDenied)
{
    makeStore();
    // A documentsAccessDenied error from storage is treated as a permission refusal, not as a
    // failure.
    storage->inner().failNext(Call::load, std::make_exception_ptr(PhotoError::documentsAccessDenied()));
    drive(store->load());
    EXPECT_FALSE(store->isReady());
    EXPECT_EQ(store->documentsAccess(), PermissionState::denied);
    // So no error message is set and no failure reaches the sink, and the refused notice is shown.
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    EXPECT_TRUE(sink->failures.isEmpty());
    EXPECT_EQ(store->cannotAddNotice(), refusedNotice);
}

TEST_F(StoreTest, AFailedOpeningIsReportedAndTriedAgainByTheNextLoad)
{
    makeStore();
    // failNext fails only the next load, so the retry below succeeds.
    storage->inner().failNext(Call::load, std::make_exception_ptr(PhotoError::unsupportedLibrary()));
    drive(store->load());
    EXPECT_FALSE(store->isReady());
    EXPECT_FALSE(store->isBusy());
    EXPECT_EQ(store->errorMessage(), QString::fromUtf8(PhotoError::unsupportedLibrary().what()));
    // A failed opening is reported to the sink under this one key.
    EXPECT_EQ(sink->failures, QStringList { QStringLiteral("photo.library_load") });
    // The permission read granted, so adding photos is not offered until an opening works.
    EXPECT_FALSE(store->canAddPhotos());

    drive(store->load());
    EXPECT_TRUE(store->isReady());
}

TEST_F(StoreTest, EveryFailedOpeningLeavesTheLibraryClosedWithAMessage)
{
    struct Case {
        const char* what;
        std::exception_ptr error;
        QString message;
    };
    // A std::exception gives its own what() text; anything else, such as a thrown int, gets the
    // generic message.
    const Case cases[] {
        { "standard", std::make_exception_ptr(std::runtime_error("The disk went away.")), "The disk went away." },
        { "not standard", std::make_exception_ptr(42), "The operation couldn’t be completed." },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        makeStore();
        storage->inner().failNext(Call::load, item.error);
        drive(store->load());
        EXPECT_FALSE(store->isReady());
        EXPECT_FALSE(store->isBusy());
        EXPECT_EQ(store->errorMessage(), item.message);
        EXPECT_EQ(sink->failures, QStringList { QStringLiteral("photo.library_load") });

        drive(store->load());
        EXPECT_TRUE(store->isReady());

        // A later reload that fails the same way keeps the open library and says why.
        const PhotoLibrary shown = store->library();
        // Cleared first, so the check below proves the failed reload set the message again.
        store->setErrorMessage(std::nullopt);
        storage->inner().failNext(Call::load, item.error);
        drive(store->reload());
        EXPECT_TRUE(store->isReady());
        EXPECT_EQ(store->library(), shown);
        EXPECT_EQ(store->errorMessage(), item.message);
    }
}

TEST_F(StoreTest, ReloadPublishesChangesAndPrunesMarks)
{
    openStore();
    const PhotoLibrary before = store->library();
    // Marks on the first and third photos; only the third survives the reload.
    PhotoStoreTestAccess::markNeedsAttention(*store, { before.projects[0].id, before.projects[2].id });

    // Another device deleted the first photo.
    PhotoLibrary changed = before;
    changed.projects.removeFirst();
    storage->inner().setStored(changed);
    QSignalSpy library(store.get(), &PhotoStore::libraryChanged);
    // The store follows storage changes, so a change notification alone starts a reload; the wait
    // covers its asynchronous finish.
    storage->inner().notifyChange();
    waitUntil([&] { return library.count() == 1; });
    EXPECT_EQ(store->library().projects, changed.projects);
    // The removed photo's mark is pruned; marks on photos still present stay.
    EXPECT_EQ(store->needsAttention(), QSet<QUuid> { before.projects[2].id });
}

TEST_F(StoreTest, ReloadOfAnEqualLibraryStillNotifiesTheMarks)
{
    openStore();
    QSignalSpy library(store.get(), &PhotoStore::libraryChanged);
    QSignalSpy status(store.get(), &PhotoStore::storageStatusChanged);
    QSignalSpy marks(store.get(), &PhotoStore::needsAttentionChanged);
    // Reloading an unchanged library publishes neither library nor status, but
    // needsAttentionChanged still fires once.
    drive(store->reload());
    EXPECT_EQ(library.count(), 0);
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(marks.count(), 1);
}

TEST_F(StoreTest, AFailedReloadKeepsTheLibrary)
{
    openStore();
    const PhotoLibrary before = store->library();
    storage->inner().failNext(Call::load, std::make_exception_ptr(PhotoError::unsupportedLibrary()));
    drive(store->reload());
    EXPECT_EQ(store->library(), before);
    EXPECT_EQ(store->errorMessage(), QString::fromUtf8(PhotoError::unsupportedLibrary().what()));
    // Unlike a failed first opening, a failed reload is not reported to the sink.
    EXPECT_TRUE(sink->failures.isEmpty());
}

TEST_F(StoreTest, AnOperationAdmittedDuringAReloadStartsFromTheReloadedLibrary)
{
    openStore();
    // Another device adds a template. The reload that follows is served by the storage at
    // once, so the storage now knows that template, but answered only after an operation has
    // been admitted.
    PhotoLibrary elsewhere = storage->inner().stored();
    elsewhere.templates.append(PhotoTemplate {
        QUuid::createUuid(), QStringLiteral("Outdoor"), EditRecipe(), QDateTime::currentDateTimeUtc() });
    storage->inner().setStored(elsewhere);
    // The reload's answer is held back until after saveTemplate below has been admitted.
    storage->hold(Call::load);
    auto reloading = store->reload();
    // An operation is admitted, and gets a handle, while the reload is still in flight.
    const auto handle = store->saveTemplate("Summer", EditRecipe());
    ASSERT_TRUE(handle);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // A save now would hold the library from before the reload and drop the other device's
    // template (the folder storage deletes the record files of templates it knows and the
    // saved library lacks).
    EXPECT_EQ(storage->inner().callCount(Call::save), 0);

    storage->release(Call::load);
    drive(std::move(reloading));
    finish(handle);
    QStringList names;
    for (const PhotoTemplate& photoTemplate : storage->inner().stored().templates)
        names << photoTemplate.name;
    // The sample library's template, then the other device's, then the one just saved.
    EXPECT_EQ(names.join(", ").toStdString(), "White, Outdoor, Summer");
    // The store ends up showing exactly what was saved.
    EXPECT_EQ(store->library(), storage->inner().stored());
}

TEST_F(StoreTest, ActivationOpensTheLibraryOnceAccessIsGranted)
{
    makeStore(PermissionState::denied, PermissionState::granted);
    drive(store->load());
    EXPECT_TRUE(store->isDocumentsRefused());
    // Activation re-checks access, but the scripted state is still denied, so the library stays
    // closed.
    drive(store->applicationActivated());
    EXPECT_FALSE(store->isReady());

    // The user turns access on in the desktop's settings, then comes back.
    permissions->openSystemSettings(SystemPermission::documentsFolder);
    drive(store->applicationActivated());
    EXPECT_TRUE(store->isReady());
    // The first successful activation opens the library with a single storage read.
    EXPECT_EQ(storage->inner().callCount(Call::load), 1);

    // Later activations reload.
    PhotoLibrary changed = storage->inner().stored();
    changed.projects.removeLast();
    storage->inner().setStored(changed);
    // Once open, activation reloads instead, which picks up the removed project.
    drive(store->applicationActivated());
    EXPECT_EQ(store->library().projects.size(), 2);
}

TEST_F(StoreTest, OpenDocumentsSettingsChecksAccessAgain)
{
    makeStore(PermissionState::denied, PermissionState::granted);
    drive(store->load());
    store->openDocumentsSettings();
    // The Documents folder settings are opened once, and access is checked again afterwards.
    EXPECT_EQ(permissions->openedSettings(), std::vector { SystemPermission::documentsFolder });
    // That re-check finishes asynchronously and opens the library.
    waitUntil([&] { return store->isReady(); });
}

TEST_F(StoreTest, RefreshReadsAgainOnlyAfterARefusal)
{
    makeStore(PermissionState::needsRelaunch, PermissionState::granted);
    drive(store->load());
    // The scripted state turns to granted at the next visit to the settings.
    permissions->openSystemSettings(SystemPermission::documentsFolder);
    // needsRelaunch stays as it is even though the scripted state now reads granted, so the
    // library stays closed.
    drive(store->refreshDocumentsAccess());
    EXPECT_EQ(store->documentsAccess(), PermissionState::needsRelaunch);
    EXPECT_FALSE(store->isReady());
}

TEST_F(StoreTest, FollowingEndsWithTheStore)
{
    openStore();
    // Destroying the store must end its following of storage changes.
    store.reset();
    storage->inner().notifyChange();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The change notification after the reset starts no reload, so the only load is the opening
    // one.
    EXPECT_EQ(storage->inner().callCount(Call::load), 1);
}
