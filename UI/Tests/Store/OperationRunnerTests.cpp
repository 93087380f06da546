/*
 * Tests OperationRunner directly with a scripted coroutine, then PhotoStore's operations through
 * the StoreTest fixture and GatedStorage. GatedStorage can hold a storage call until it is
 * released or make the next call fail. A store operation returns an optional handle, which is
 * empty when the operation is refused. The runner admits one operation at a time, tells its owner
 * through the started, cancelled, failed and ended hooks, and reports each outcome to a
 * RecordingSink when the sink observes. Once countAsDone marks a change as saved, a later
 * cancellation ends as success. To pin an operation mid-save, tests hold a call, wait for
 * heldCount, then release it.
 */
#include "OperationRunner.h"
#include "StoreTestSupport.h"

#include "Cancellation.h"
#include "PhotoError.h"

#include <QSignalSpy>

using namespace corvia;
using namespace corvia::testing;
using Observability::OperationOutcome;
using Call = GatedStorage::Call;

namespace {

// QList::value returns a default project when the list is empty, giving a null id rather than an
// out-of-range read.
QUuid firstPhoto(const PhotoStore& store)
{
    return store.library().projects.value(0).id;
}

// Same as firstPhoto: a null id when the library has no templates.
QUuid firstTemplate(const PhotoStore& store)
{
    return store.library().templates.value(0).id;
}

// Every operation this store offers, each started on the sample library.
const QList<std::pair<const char*, std::function<std::optional<OperationHandle>(PhotoStore&)>>> operations {
    { "undo", [](PhotoStore& store) { return store.undo(firstPhoto(store)); } },
    { "redo", [](PhotoStore& store) { return store.redo(firstPhoto(store)); } },
    { "rename", [](PhotoStore& store) { return store.rename(firstPhoto(store), "Vase"); } },
    { "deletePhotos", [](PhotoStore& store) { return store.deletePhotos({ firstPhoto(store) }); } },
    { "saveTemplate", [](PhotoStore& store) { return store.saveTemplate("Dark", EditRecipe()); } },
    { "renameTemplate", [](PhotoStore& store) { return store.renameTemplate(firstTemplate(store), "Bright"); } },
    { "deleteTemplate", [](PhotoStore& store) { return store.deleteTemplate(firstTemplate(store)); } },
    { "updateSettings",
        [](PhotoStore& store) {
            // The change is passed as a function applied to the settings; this one switches
            // exports to JPEG.
            return store.updateSettings(
                [](PhotoSettings& settings) { settings.exportFormat = PhotoExportFormat::jpeg; });
        } },
};

// The work of one operation in the runner's own tests: it stops at a cancellation, then may
// count its change as saved, then ends with `error` when there is one.
QCoro::Task<> work(std::stop_token stop, OperationRunner* runner, bool saves, std::exception_ptr error)
{
    // cancel is called only after run returns, so the cancelled cases pass only if the work
    // reaches this check after the cancel.
    Platform::checkCancellation(stop);
    // Counting the change as saved before rethrowing is what turns the "cancelled after its change
    // was saved" case into a success.
    if (saves)
        runner->countAsDone();
    if (error)
        std::rethrow_exception(error);
    co_return;
}

} // namespace

TEST(OperationRunnerTest, ShowsHowEachOperationEnded)
{
    using Policy = OperationRunner::CancelPolicy;
    using Notice = OperationRunner::CancelNotice;
    // Each case pairs a cancel policy, an optional cancel, and what the work does, with the hook
    // calls and the outcome expected.
    struct Case {
        const char* what;
        Policy policy;
        std::optional<Notice> cancel;
        bool saves;
        std::exception_ptr error;
        QStringList shown;
        OperationOutcome outcome;
    };
    // One CancellationError reused by both cases in which the work itself, not Cancel, ends with a
    // cancellation.
    const auto cancelled = std::make_exception_ptr(Platform::CancellationError());
    // Worked cases: throwing the int 42 carries no PhotoError text, so the generic message is
    // shown. A quiet cancel still ends as cancelled but skips the "cancelled" hook. A
    // not-cancellable operation ignores Cancel and succeeds.
    const Case cases[] {
        { "ends", Policy::cancellable, std::nullopt, true, nullptr, { "started", "ended" }, OperationOutcome::success },
        { "fails with its text", Policy::cancellable, std::nullopt, false,
            std::make_exception_ptr(PhotoError::processing("The disk is full.")),
            { "started", "failed: The disk is full.", "ended" }, OperationOutcome::failure },
        { "fails without a text", Policy::cancellable, std::nullopt, false, std::make_exception_ptr(42),
            { "started", "failed: The operation couldn’t be completed.", "ended" }, OperationOutcome::failure },
        { "is cancelled", Policy::cancellable, Notice::shown, false, nullptr, { "started", "cancelled", "ended" },
            OperationOutcome::cancelled },
        { "is cancelled quietly", Policy::cancellable, Notice::quiet, false, nullptr, { "started", "ended" },
            OperationOutcome::cancelled },
        { "does not accept Cancel", Policy::notCancellable, Notice::shown, true, nullptr, { "started", "ended" },
            OperationOutcome::success },
        { "is cancelled after its change was saved", Policy::cancellable, std::nullopt, true, cancelled,
            { "started", "ended" }, OperationOutcome::success },
        { "is cancelled by its storage before its change was saved", Policy::cancellable, std::nullopt, false,
            cancelled, { "started", "cancelled", "ended" }, OperationOutcome::cancelled },
    };
    // Every case runs twice, with the sink observing and not, to show that the hooks and the
    // handle do not depend on diagnostics.
    for (const Case& item : cases)
        for (const bool observes : { true, false }) {
            SCOPED_TRACE(item.what);
            SCOPED_TRACE(observes ? "observed" : "not observed");
            // A fresh context, record and sink for each run, so no run inherits another's calls.
            QObject context;
            QStringList shown;
            const auto sink = std::make_shared<RecordingSink>();
            sink->observes = observes;
            // The owner always accepts, so admission depends on the runner alone, and each hook
            // appends its name in the order it is called.
            OperationRunner runner(&context,
                OperationRunner::Owner {
                    .acceptsOperations = [] { return true; },
                    .operationStarted = [&shown](const QString&, bool) { shown << "started"; },
                    .operationEnded = [&shown] { shown << "ended"; },
                    .operationCancelled = [&shown] { shown << "cancelled"; },
                    .operationFailed = [&shown](const QString& text) { shown << "failed: " + text; },
                    .reloadDue = [] {},
                },
                sink);
            const auto handle = runner.run("Work", item.policy, "photo.process",
                [&runner, &item](std::stop_token stop) { return work(stop, &runner, item.saves, item.error); });
            ASSERT_TRUE(handle.has_value());
            // While the work runs, the handle has no outcome yet and the runner admits nothing
            // else.
            EXPECT_EQ(handle->outcome(), std::nullopt);
            EXPECT_FALSE(runner.canAdmit());
            if (item.cancel)
                runner.cancel(*item.cancel);
            drive(handle->finished());
            EXPECT_EQ(shown, item.shown);
            // The handle tells its own end, whether or not diagnostics observe the operation.
            EXPECT_EQ(handle->outcome(), item.outcome);
            // The sink records an outcome only when it observes.
            EXPECT_EQ(sink->outcomes, observes ? QList { item.outcome } : QList<OperationOutcome> {});
            // Ending any way, cancelled or failed included, frees the runner for the next
            // operation.
            EXPECT_TRUE(runner.canAdmit());
        }
}

TEST_F(StoreTest, RefusesEveryOperationBeforeTheLibraryIsOpen)
{
    // makeStore without a load leaves the library unopened.
    makeStore();
    // A notice set beforehand shows that refusals leave it in place.
    store->setNotice(QStringLiteral("Earlier notice"));
    QSignalSpy busy(store.get(), &PhotoStore::isBusyChanged);
    for (const auto& [name, start] : operations) {
        // Every operation is refused and returns no handle.
        EXPECT_FALSE(start(*store).has_value()) << name;
    }
    EXPECT_EQ(store->progress(), QString());
    EXPECT_EQ(store->notice(), QStringLiteral("Earlier notice"));
    EXPECT_FALSE(store->isBusy());
    // A refused start never touches the busy state, so no change signal is sent.
    EXPECT_EQ(busy.count(), 0);
    // Refused operations never reach diagnostics.
    EXPECT_TRUE(sink->started.isEmpty());
}

TEST_F(StoreTest, AdmitsOneOperationAtATimeFromAnyCaller)
{
    openStore();
    const qint64 revision = store->library().revision;
    // The rename's save is held, so the store stays busy while the other starts are tried.
    storage->hold(Call::save);
    const auto first = store->rename(store->library().projects[0].id, "Vase");
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(store->isBusy());
    EXPECT_TRUE(store->canCancel());
    // A rename shows the "Saving changes" title and accepts Cancel.
    EXPECT_EQ(store->progress(), QStringLiteral("Saving changes"));

    // Refused both before the first one has started its work and while it waits for its save.
    for (const auto& [name, start] : operations)
        EXPECT_FALSE(start(*store).has_value()) << name;
    // The first pass ran before the work reached storage; this wait makes the second pass run
    // while the save is parked.
    waitUntil([&] { return storage->heldCount(Call::save) == 1; });
    for (const auto& [name, start] : operations)
        EXPECT_FALSE(start(*store).has_value()) << name;

    storage->release(Call::save);
    finish(first);
    // Each committed change raises the revision by exactly one.
    EXPECT_EQ(store->library().revision, revision + 1);
    EXPECT_EQ(store->library().projects[0].name, QStringLiteral("Vase"));
    EXPECT_EQ(storage->inner().callCount(Call::save), 1);
    // The store's work is reported under the name "photo.process".
    EXPECT_EQ(sink->started, QStringList { QStringLiteral("photo.process") });
    EXPECT_EQ(sink->outcomes, QList { OperationOutcome::success });

    // The clean-up leaves the store idle with the last title still showing.
    EXPECT_FALSE(store->isBusy());
    EXPECT_FALSE(store->canCancel());
    EXPECT_EQ(store->fraction(), std::nullopt);
    // The title is left as it was when the store goes idle, while the fraction and Cancel are
    // cleared.
    EXPECT_EQ(store->progress(), QStringLiteral("Saving changes"));
    EXPECT_TRUE(first->isFinished());
    // A new operation is admitted as soon as the first has finished.
    EXPECT_TRUE(store->undo(store->library().projects[0].id).has_value());
}

TEST_F(StoreTest, CancelBeforeTheCommitSavesNothing)
{
    openStore();
    const PhotoLibrary before = store->library();
    const auto handle = store->rename(before.projects[0].id, "Vase");
    // Cancel comes before the work reaches its save, so save is never called and the library
    // equals its copy from before.
    store->cancel();
    finish(handle);
    EXPECT_EQ(store->library(), before);
    EXPECT_EQ(storage->inner().callCount(Call::save), 0);
    EXPECT_EQ(store->notice(), QStringLiteral("Cancelled. Your saved edits are unchanged."));
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    EXPECT_EQ(sink->outcomes, QList { OperationOutcome::cancelled });
    EXPECT_FALSE(store->isBusy());
}

TEST_F(StoreTest, CancelIsIgnoredForAnOperationThatDoesNotAcceptIt)
{
    openStore();
    // updateSettings does not accept Cancel, so canCancel is false, cancel is ignored and no
    // notice is set.
    const auto handle
        = store->updateSettings([](PhotoSettings& settings) { settings.exportFormat = PhotoExportFormat::jpeg; });
    EXPECT_FALSE(store->canCancel());
    store->cancel();
    finish(handle);
    EXPECT_EQ(store->library().settings.exportFormat, PhotoExportFormat::jpeg);
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_EQ(sink->outcomes, QList { OperationOutcome::success });
}

TEST_F(StoreTest, CancellationAfterADeletionWasSavedCountsAsDone)
{
    openStore();
    // The second project is deleted and marked as needing attention, so the test can check that
    // its mark is pruned.
    const PhotoProject deleted = store->library().projects[1];
    PhotoStoreTestAccess::markNeedsAttention(*store, { deleted.id });
    // Every asset gets bytes, so removing unused assets has a real file to delete.
    for (const QString& asset : store->library().assets())
        storage->inner().putAsset(asset, "bytes");
    // The held clean-up runs after the save, so the Cancel below arrives once the deletion is
    // already committed.
    storage->hold(Call::removeUnusedAssets);
    const auto handle = store->deletePhotos({ deleted.id });
    waitUntil([&] { return storage->heldCount(Call::removeUnusedAssets) == 1; });
    store->cancel();
    storage->release(Call::removeUnusedAssets);
    finish(handle);

    // The deletion stands, the clean-up still removed the original asset, and no cancel notice is
    // shown.
    EXPECT_FALSE(store->project(deleted.id).has_value());
    EXPECT_FALSE(storage->inner().stored().projects.contains(deleted));
    EXPECT_FALSE(storage->inner().assets().contains(deleted.originalAsset));
    EXPECT_TRUE(store->needsAttention().isEmpty());
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_EQ(sink->outcomes, QList { OperationOutcome::success });
}

TEST_F(StoreTest, ACleanUpThatEndsCancelledAfterTheCommitCountsAsDone)
{
    openStore();
    const QUuid deleted = store->library().projects[0].id;
    // The clean-up after the save ends with a cancellation; since the deletion was committed, the
    // outcome is still success.
    storage->inner().failNext(Call::removeUnusedAssets, std::make_exception_ptr(Platform::CancellationError()));
    finish(store->deletePhotos({ deleted }));
    EXPECT_FALSE(store->project(deleted).has_value());
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    EXPECT_EQ(sink->outcomes, QList { OperationOutcome::success });
}

TEST_F(StoreTest, ASaveThatEndsCancelledSavesNothingAndSaysSo)
{
    openStore();
    const PhotoLibrary before = store->library();
    // The save itself ends cancelled, so nothing is committed: the revision on disk is unchanged
    // and the cancel notice is shown.
    storage->inner().failNext(Call::save, std::make_exception_ptr(Platform::CancellationError()));
    finish(store->rename(before.projects[0].id, "Vase"));
    EXPECT_EQ(store->library(), before);
    EXPECT_EQ(storage->inner().stored().revision, before.revision);
    EXPECT_EQ(store->notice(), PhotoStore::cancelledNotice());
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    EXPECT_EQ(sink->outcomes, QList { OperationOutcome::cancelled });
}

TEST_F(StoreTest, AFailureShowsItsTextUntilAnotherFailureReplacesIt)
{
    openStore();
    const PhotoLibrary before = store->library();
    // An older message is replaced by the new failure's text, and no notice is set.
    store->setErrorMessage(QStringLiteral("Older problem"));
    storage->inner().failNext(
        Call::save, std::make_exception_ptr(PhotoError::processing(QStringLiteral("The disk is full."))));
    finish(store->rename(before.projects[0].id, "Vase"));
    EXPECT_EQ(store->errorMessage(), QStringLiteral("The disk is full."));
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_EQ(store->library(), before);
    EXPECT_EQ(sink->outcomes, QList { OperationOutcome::failure });

    // A later success leaves the message for the user to dismiss.
    finish(store->rename(before.projects[0].id, "Vase"));
    EXPECT_EQ(store->errorMessage(), QStringLiteral("The disk is full."));
    EXPECT_EQ(store->library().revision, before.revision + 1);
}

TEST_F(StoreTest, OutcomesShowWithoutAnObservedOperation)
{
    openStore();
    // With the sink not observing, the store must still show errors and notices on its own.
    sink->observes = false;
    EditRecipe tooSmall;
    // A 10 by 10 canvas is rejected with the invalid-dimensions error.
    tooSmall.canvas = { 10, 10 };
    finish(store->saveTemplate("Dark", tooSmall));
    EXPECT_EQ(store->errorMessage(), QString::fromUtf8(PhotoError::invalidDimensions().what()));
    const auto cancelled = store->undo(store->library().projects[0].id);
    store->cancel();
    finish(cancelled);
    EXPECT_EQ(store->notice(), PhotoStore::cancelledNotice());
    // Both operations are reported as started even unobserved, but no outcomes are recorded.
    EXPECT_EQ(sink->started.size(), 2);
    EXPECT_TRUE(sink->outcomes.isEmpty());
}

TEST_F(StoreTest, CommitSavesWithTheStoresNextRevision)
{
    // What the storage holds may carry any revision; the store counts from what it loaded.
    stored.revision = 41;
    openStore();
    const qint64 loaded = store->library().revision;
    finish(store->undo(store->library().projects[0].id));
    finish(store->redo(store->library().projects[0].id));
    // Two commits add two to the revision the store loaded, both in memory and in storage,
    // whatever the stored value was.
    EXPECT_EQ(store->library().revision, loaded + 2);
    EXPECT_EQ(storage->inner().stored().revision, loaded + 2);
}

TEST_F(StoreTest, EqualValuesNotifyNobody)
{
    openStore();
    QSignalSpy progress(store.get(), &PhotoStore::progressChanged);
    QSignalSpy notice(store.get(), &PhotoStore::noticeChanged);
    QSignalSpy error(store.get(), &PhotoStore::errorMessageChanged);
    QSignalSpy exports(store.get(), &PhotoStore::exportsChanged);
    QSignalSpy copied(store.get(), &PhotoStore::copiedEditsChanged);
    // One spy per change signal, so each count shows how many real changes were announced.
    QSignalSpy fraction(store.get(), &PhotoStore::fractionChanged);

    finish(store->undo(store->library().projects[0].id));
    finish(store->redo(store->library().projects[0].id));
    // Both operations show "Saving changes": only the first one changes the title.
    EXPECT_EQ(progress.count(), 1);
    EXPECT_EQ(notice.count(), 0);
    EXPECT_EQ(fraction.count(), 0);

    store->setErrorMessage(QStringLiteral("Problem"));
    store->setErrorMessage(QStringLiteral("Problem"));
    store->setErrorMessage(std::nullopt);
    store->setErrorMessage(std::nullopt);
    // Setting "Problem" and then clearing it are two changes; each repeat is equal to the current
    // value and is not announced.
    EXPECT_EQ(error.count(), 2);
    store->setCopiedEdits(EditRecipe());
    store->setCopiedEdits(EditRecipe());
    EXPECT_EQ(copied.count(), 1);
    store->setExports({});
    // Setting an empty export list when it is already empty announces nothing.
    EXPECT_EQ(exports.count(), 0);
}

TEST_F(StoreTest, CancelExportEmptiesExportsAndStopsOnlyAnExport)
{
    openStore();
    store->setExports({ QStringLiteral("/tmp/one.png") });
    // cancelExport empties the exports list even when no export is running.
    store->cancelExport();
    EXPECT_TRUE(store->exports().isEmpty());

    // A running operation that is not an export is not stopped by it.
    const auto handle = store->rename(store->library().projects[0].id, "Vase");
    // The rename is not an export, so it finishes and no cancel notice appears.
    store->cancelExport();
    finish(handle);
    EXPECT_EQ(store->library().projects[0].name, QStringLiteral("Vase"));
    EXPECT_EQ(store->notice(), std::nullopt);
}

TEST_F(StoreTest, WhenIdleWaitsForTheRunningOperation)
{
    openStore();
    // On an idle store whenIdle completes at once.
    drive(store->whenIdle());
    storage->hold(Call::save);
    const auto handle = store->rename(store->library().projects[0].id, "Vase");
    waitUntil([&] { return storage->heldCount(Call::save) == 1; });
    storage->release(Call::save);
    // whenIdle completes only after the held rename has finished.
    drive(store->whenIdle());
    EXPECT_TRUE(handle->isFinished());
    EXPECT_FALSE(store->isBusy());
}

TEST_F(StoreTest, ReloadAskedForDuringAnOperationRunsOnceAfterIt)
{
    openStore();
    // The count of loads so far, to show exactly one more follows the operation.
    const int loads = storage->inner().callCount(Call::load);
    storage->hold(Call::save);
    const auto handle = store->saveTemplate("Dark", EditRecipe());
    waitUntil([&] { return storage->heldCount(Call::save) == 1; });

    // A change on disk and two explicit requests while busy: none loads now.
    storage->inner().notifyChange();
    // Lets the storage's change notification reach the store while it is busy.
    QCoreApplication::processEvents();
    // Each explicit reload made while busy returns without loading.
    drive(store->reload());
    drive(store->reload());
    EXPECT_EQ(storage->inner().callCount(Call::load), loads);

    // The spy is made before the release so it catches the reload that follows the operation.
    QSignalSpy reloaded(store.get(), &PhotoStore::needsAttentionChanged);
    storage->release(Call::save);
    finish(handle);
    // Every reload ends by pruning the marks, which always notifies.
    waitUntil([&] { return reloaded.count() == 1; });
    // Extra event-loop turns give any second reload the chance to show up before the load count is
    // checked.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(storage->inner().callCount(Call::load), loads + 1);
    // The single reload reads the library with the template just saved.
    EXPECT_EQ(store->library().templates.size(), 2);
}
