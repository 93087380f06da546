// The editing session over a real photo store whose operations end on command: saves held by
// the gated storage, failures and holds of the in-memory processor.

#include "EditorSession.h"
#include "StoreTestSupport.h"

#include "PhotoError.h"

#include <QSignalSpy>

using namespace corvia;
using namespace corvia::testing;
using Call = GatedStorage::Call;
using ProcessorCall = InMemoryPhotoProcessor::Call;
using Observability::OperationOutcome;

namespace {

class EditorSessionTest : public StoreTest {
protected:
    // Opens the sample library with the first photo's images stored, and a session for it.
    void open()
    {
        // A template that differs from the photo in more than one field, one of which needs the
        // cut-out.
        stored.templates[0].recipe.background = PhotoBackground::white;
        stored.templates[0].recipe.saturation = 1.4;
        openStore();
        id = store->library().projects[0].id;
        initial = recipe();
        storage->inner().putAsset(store->project(id)->edit.workingAsset, "W");
        session = EditorSession::create(*store, id);
    }
    EditRecipe recipe() const { return store->project(id)->edit.recipe; }
    EditRecipe templateRecipe() const { return store->library().templates[0].recipe; }
    int saves() const { return storage->inner().callCount(Call::save); }
    // Runs the event loop until the session's worker has emptied its queue.
    void drain()
    {
        waitUntil([this] { return !session->isWorking(); });
        settle();
    }
    // The user's change of one field, ended as every control ends an interaction.
    void changeWarmth(double warmth)
    {
        EditRecipe draft = session->draft();
        draft.warmth = warmth;
        session->setDraft(draft);
        session->commit();
    }
    // The session goes before the store it edits.
    void TearDown() override
    {
        session.reset();
        StoreTest::TearDown();
    }
    std::optional<OperationHandle> stroke()
    {
        return store->brush(BrushStroke { { PhotoPoint { 0.5, 0.5 } }, 0.05, BrushMode::heal }, id);
    }

    QUuid id;
    EditRecipe initial;
    std::shared_ptr<EditorSession> session;
};

} // namespace

TEST_F(EditorSessionTest, CommitsBeforeTheWorkerRunsQueueOneSave)
{
    open();
    QSignalSpy working(session.get(), &EditorSession::isWorkingChanged);
    changeWarmth(0.3);
    session->commit();
    EXPECT_TRUE(session->isWorking());
    // The worker starts from the event loop: nothing has been admitted yet.
    EXPECT_FALSE(store->isBusy());
    drain();
    EXPECT_EQ(saves(), 1);
    EXPECT_EQ(recipe().warmth, 0.3);
    EXPECT_EQ(store->project(id)->undoHistory.size(), 2);
    // Working went on once and off once.
    EXPECT_EQ(working.count(), 2);
}

TEST_F(EditorSessionTest, ACommitDuringASaveSavesOnlyAFurtherChange)
{
    for (const bool changesAgain : { false, true }) {
        SCOPED_TRACE(changesAgain ? "changed again" : "unchanged");
        open();
        storage->hold(Call::save);
        changeWarmth(0.3);
        waitUntil([this] { return storage->heldCount(Call::save) == 1; });
        if (changesAgain)
            changeWarmth(0.6);
        else
            session->commit();
        storage->release(Call::save);
        drain();
        EXPECT_EQ(saves(), changesAgain ? 2 : 1);
        EXPECT_EQ(recipe().warmth, changesAgain ? 0.6 : 0.3);
        EXPECT_EQ(session->draft(), recipe());
        TearDown();
    }
}

TEST_F(EditorSessionTest, ACommitWithNothingToSaveStartsNothing)
{
    open();
    // A draft equal to the stored recipe: no operation, no undo entry.
    session->commit();
    drain();
    EXPECT_EQ(saves(), 0);
    EXPECT_TRUE(sink->started.isEmpty());
    EXPECT_EQ(store->project(id)->undoHistory.size(), 1);

    // A photo the library does not hold: the default draft, and commits that do nothing.
    const auto missing = EditorSession::create(*store, QUuid::createUuid());
    EXPECT_EQ(missing->draft(), EditRecipe());
    EditRecipe draft;
    draft.warmth = 0.5;
    missing->setDraft(draft);
    missing->commit();
    waitUntil([&] { return !missing->isWorking(); });
    EXPECT_EQ(saves(), 0);
    EXPECT_EQ(missing->draft(), draft);
    EXPECT_EQ(store->errorMessage(), std::nullopt);
}

// A change the user makes after a step was asked for belongs to the user: whenever it is made,
// the step's rebase keeps it and the commit behind saves it. Only a change made before the step
// was queued is measured as the step's starting point (so Undo drops a change made before it).
TEST_F(EditorSessionTest, KeepsAChangeMadeAfterAStepWasQueued)
{
    enum class When { beforeQueuing, whileWaiting, whileRunning };
    struct StepCase {
        const char* name;
        std::function<std::optional<OperationHandle>()> start;
        // The recipe the step stores when the photo's recipe is `base` (undo: the one before).
        std::function<EditRecipe(const EditRecipe& base)> stores;
    };
    const auto withBackground = [](EditRecipe recipe, PhotoBackground background) {
        recipe.background = background;
        return recipe;
    };
    const StepCase steps[] {
        { "stroke", [this] { return stroke(); }, [](const EditRecipe& base) { return base; } },
        { "cut-out", [this] { return store->removeBackground(id); },
            [&](const EditRecipe& base) { return withBackground(base, PhotoBackground::transparent); } },
        { "plain backdrop", [this] { return store->removePlainBackground(id); },
            [&](const EditRecipe& base) { return withBackground(base, PhotoBackground::transparent); } },
        { "dropped background",
            [this] { return store->importOverlay("B", id, PhotoStore::Overlay::background, session->draft()); },
            [&](const EditRecipe& base) { return withBackground(base, PhotoBackground::image); } },
        { "template", [this] { return store->edit({ id }, RecipeChange::replace(templateRecipe())); },
            [this](const EditRecipe&) { return templateRecipe(); } },
        { "undo", [this] { return store->undo(id); },
            [this](const EditRecipe&) { return store->project(id)->undoHistory.last().recipe; } },
    };
    for (const StepCase& step : steps) {
        for (const When when : { When::beforeQueuing, When::whileWaiting, When::whileRunning }) {
            SCOPED_TRACE(step.name);
            SCOPED_TRACE(int(when));
            open();
            EditRecipe expected;
            if (when == When::beforeQueuing) {
                changeWarmth(0.4);
                session->perform([&] {
                    // The commit ahead of the step has saved the change by now.
                    expected = step.stores(recipe());
                    return step.start();
                });
            } else {
                storage->hold(Call::save);
                if (when == When::whileWaiting)
                    session->perform([this] { return stroke(); });
                session->perform([&] {
                    expected = step.stores(recipe());
                    expected.warmth = 0.4;
                    return step.start();
                });
                waitUntil([this] { return storage->heldCount(Call::save) == 1; });
                changeWarmth(0.4);
                storage->release(Call::save);
            }
            drain();
            const EditRecipe saved = recipe();
            // The new background picture's asset name is the storage's choice.
            if (expected.background == PhotoBackground::image)
                expected.backgroundAsset = saved.backgroundAsset;
            EXPECT_EQ(saved, expected);
            EXPECT_EQ(session->draft(), saved);
            EXPECT_EQ(store->errorMessage(), std::nullopt);
            TearDown();
        }
    }
}

TEST_F(EditorSessionTest, AWaitingStepFollowsTheRebasesBeforeIt)
{
    // A template and an Undo asked for together: the undo takes the template back, and so does
    // the draft.
    open();
    session->perform([this] { return store->edit({ id }, RecipeChange::replace(templateRecipe())); });
    session->perform([this] { return store->undo(id); });
    drain();
    EXPECT_EQ(recipe(), initial);
    EXPECT_EQ(session->draft(), initial);
    // Nothing left for a commit to save over the undo.
    session->commit();
    drain();
    EXPECT_EQ(recipe(), initial);
    EXPECT_EQ(store->project(id)->redoHistory.size(), 1);
}

TEST_F(EditorSessionTest, UndoDropsAnUncommittedChangeMadeBeforeIt)
{
    open();
    EditRecipe draft = session->draft();
    draft.warmth = 0.4;
    session->setDraft(draft);
    session->perform([this] { return store->undo(id); });
    drain();
    EXPECT_EQ(recipe(), EditRecipe());
    EXPECT_EQ(session->draft(), EditRecipe());
}

TEST_F(EditorSessionTest, AStaleErrorMessageDoesNotDropTheStepsBehindASuccessfulOne)
{
    open();
    store->setErrorMessage(QStringLiteral("Couldn’t read the dropped file."));
    session->perform([this] { return stroke(); });
    changeWarmth(0.4);
    drain();
    EXPECT_EQ(recipe().warmth, 0.4);
    EXPECT_EQ(session->draft(), recipe());
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Couldn’t read the dropped file."));
}

TEST_F(EditorSessionTest, AFailedStepDropsTheStepsBehindIt)
{
    open();
    processor->setFailure(ProcessorCall::brush, std::make_exception_ptr(PhotoError::processing("Nothing to heal.")));
    storage->hold(Call::readAsset);
    session->perform([this] { return stroke(); });
    int laterSteps = 0;
    session->perform([&] {
        ++laterSteps;
        return std::optional<OperationHandle>();
    });
    waitUntil([this] { return store->isBusy(); });
    changeWarmth(0.4);
    storage->release(Call::readAsset);
    drain();
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Nothing to heal."));
    EXPECT_EQ(laterSteps, 0);
    EXPECT_EQ(saves(), 0);
    // The draft falls back to the stored recipe apart from the change made meanwhile, which a
    // later commit saves.
    EditRecipe changed = initial;
    changed.warmth = 0.4;
    EXPECT_EQ(session->draft(), changed);
    session->commit();
    drain();
    EXPECT_EQ(recipe(), changed);
}

TEST_F(EditorSessionTest, ACancelledStepIsNoFailure)
{
    open();
    processor->setHeld(true);
    session->perform([this] { return store->removeBackground(id); });
    changeWarmth(0.4);
    waitUntil([this] { return !processor->calls().isEmpty(); });
    store->cancel();
    processor->setHeld(false);
    drain();
    // The removal was cancelled and the commit behind it still ran.
    EXPECT_EQ(sink->outcomes, (QList { OperationOutcome::cancelled, OperationOutcome::success }));
    EXPECT_EQ(recipe().warmth, 0.4);
    EXPECT_EQ(recipe().background, initial.background);
    EXPECT_EQ(session->draft(), recipe());
}

TEST_F(EditorSessionTest, AStepThatStartsNothing)
{
    // While the library is open the queue goes on.
    open();
    session->perform([] { return std::optional<OperationHandle>(); });
    changeWarmth(0.4);
    drain();
    EXPECT_EQ(recipe().warmth, 0.4);
    TearDown();

    // Before it is open every queued step is dropped, and a later commit is queued again.
    makeStore();
    id = stored.projects[0].id;
    session = EditorSession::create(*store, id);
    int starts = 0;
    const auto nothing = [&] {
        ++starts;
        return std::optional<OperationHandle>();
    };
    session->perform(nothing);
    session->perform(nothing);
    changeWarmth(0.4);
    waitUntil([this] { return !session->isWorking(); });
    EXPECT_EQ(starts, 1);
    drive(store->load());
    session->commit();
    drain();
    EXPECT_EQ(recipe().warmth, 0.4);
}

TEST_F(EditorSessionTest, ALaterStepWaitsForTheStoresRunningOperation)
{
    open();
    changeWarmth(0.2);
    drain();
    EXPECT_FALSE(session->isWorking());

    // Another window's operation runs; the new worker starts nothing until it has ended.
    storage->hold(Call::save);
    const auto renaming = store->rename(store->library().projects[1].id, QStringLiteral("Vase"));
    ASSERT_TRUE(renaming.has_value());
    changeWarmth(0.4);
    EXPECT_TRUE(session->isWorking());
    waitUntil([this] { return storage->heldCount(Call::save) == 1; });
    QCoreApplication::processEvents();
    EXPECT_EQ(store->progress(), QStringLiteral("Saving changes"));
    EXPECT_EQ(recipe().warmth, 0.2);
    storage->release(Call::save);
    drain();
    EXPECT_EQ(recipe().warmth, 0.4);
    EXPECT_EQ(store->library().projects[1].name, QStringLiteral("Vase"));
}

TEST_F(EditorSessionTest, APhotoDeletedByAStepEndsIt)
{
    open();
    session->perform([this] { return store->deletePhotos({ id }); });
    changeWarmth(0.4);
    drain();
    EXPECT_FALSE(store->project(id).has_value());
    // No rebase onto a photo that is gone, and the commit behind finds nothing to save.
    EXPECT_EQ(session->draft().warmth, 0.4);
    EXPECT_EQ(saves(), 1);
    EXPECT_EQ(store->errorMessage(), std::nullopt);
}

TEST_F(EditorSessionTest, TheWorkerKeepsItsSessionAfterItsOwnerDropsIt)
{
    open();
    changeWarmth(0.4);
    const std::weak_ptr<EditorSession> held = session;
    session.reset();
    EXPECT_FALSE(held.expired());
    waitUntil([&] { return held.expired(); });
    settle();
    EXPECT_EQ(recipe().warmth, 0.4);
}

TEST_F(EditorSessionTest, WorkingListsTheSessionsWithEditsOnTheirWayForThosePhotos)
{
    open();
    const QUuid other = store->library().projects[1].id;
    std::shared_ptr<EditorSession> idle = EditorSession::create(*store, other);
    EXPECT_TRUE(EditorSession::working(*store, { id, other }).isEmpty());

    changeWarmth(0.2);
    EXPECT_EQ(EditorSession::working(*store, { id, other }), QList { session });
    EXPECT_TRUE(EditorSession::working(*store, { other }).isEmpty());
    // Dropped by its owner, the session is still found while its commit is on its way.
    const std::weak_ptr<EditorSession> held = session;
    session.reset();
    EXPECT_EQ(EditorSession::working(*store, { id }), QList { held.lock() });
    waitUntil([&] { return held.expired(); });
    EXPECT_TRUE(EditorSession::working(*store, { id }).isEmpty());
}
