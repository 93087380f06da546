// The window's cache of editing sessions over a real store: which sessions it keeps, and that a
// dropped session's draft still reaches the store once, and only when it changed.

#include "EditorSession.h"
#include "EditorSessions.h"
#include "StoreTestSupport.h"

using namespace corvia;
using namespace corvia::testing;
using Call = GatedStorage::Call;

namespace {

class EditorSessionsTest : public StoreTest {
protected:
    void SetUp() override
    {
        openStore();
        a = store->library().projects[0].id;
        b = store->library().projects[1].id;
    }
    // The sessions go before the store they edit.
    void TearDown() override
    {
        sessions.reset();
        StoreTest::TearDown();
    }
    void changeWarmth(const std::shared_ptr<EditorSession>& session, double warmth)
    {
        EditRecipe draft = session->draft();
        draft.warmth = warmth;
        session->setDraft(draft);
    }
    void drain(const std::weak_ptr<EditorSession>& session)
    {
        waitUntil([&session] {
            const auto alive = session.lock();
            return !alive || !alive->isWorking();
        });
        settle();
    }
    int saves() const { return storage->inner().callCount(Call::save); }

    QUuid a;
    QUuid b;
    std::unique_ptr<EditorSessions> sessions = std::make_unique<EditorSessions>();
};

} // namespace

TEST_F(EditorSessionsTest, OneSessionPerPhotoUntilDropped)
{
    // Nothing to drop in an empty cache.
    sessions->keepOnly(std::nullopt);
    EXPECT_EQ(sessions->count(), 0);

    const auto first = sessions->session(a, *store);
    EXPECT_EQ(sessions->session(a, *store), first);
    // Keeping the only session commits nothing.
    changeWarmth(first, 0.2);
    sessions->keepOnly(a);
    EXPECT_EQ(sessions->session(a, *store), first);
    EXPECT_FALSE(first->isWorking());

    // Back to the library page and into the photo again: a new session, from the stored recipe.
    changeWarmth(first, 0);
    sessions->keepOnly(std::nullopt);
    EXPECT_EQ(sessions->count(), 0);
    const auto second = sessions->session(a, *store);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->draft(), store->project(a)->edit.recipe);

    // A photo the library does not have still gets a session.
    const QUuid gone = QUuid::createUuid();
    EXPECT_TRUE(sessions->session(gone, *store));
    EXPECT_TRUE(sessions->contains(gone));
}

TEST_F(EditorSessionsTest, LeavingAPhotoSavesItsChangedDraftOnce)
{
    // Photo A is open and changed; the user opens B.
    std::weak_ptr<EditorSession> dropped;
    {
        const auto session = sessions->session(a, *store);
        dropped = session;
        changeWarmth(session, 0.3);
    }
    sessions->session(b, *store);
    sessions->keepOnly(b);
    EXPECT_FALSE(sessions->contains(a));
    EXPECT_TRUE(sessions->contains(b));
    // Only its queue keeps A's session alive now, until the commit has run.
    EXPECT_FALSE(dropped.expired());
    drain(dropped);
    EXPECT_TRUE(dropped.expired());
    EXPECT_EQ(saves(), 1);
    EXPECT_EQ(store->project(a)->edit.recipe.warmth, 0.3);
    EXPECT_EQ(sink->started.size(), 1);

    // B's draft equals its stored recipe: dropping it starts no store operation.
    std::weak_ptr<EditorSession> unchanged = sessions->session(b, *store);
    sessions->keepOnly(std::nullopt);
    drain(unchanged);
    EXPECT_EQ(saves(), 1);
    EXPECT_EQ(sink->started.size(), 1);
}

TEST_F(EditorSessionsTest, DroppingTheSameSessionTwiceQueuesOneCommit)
{
    const auto session = sessions->session(a, *store);
    changeWarmth(session, 0.3);
    storage->hold(Call::save);
    sessions->keepOnly(b);
    waitUntil([this] { return storage->heldCount(Call::save) == 1; });
    // While A's save is under way its draft changes once more (only this test still holds the
    // session) and the window asks again: the cache no longer has A, so no second commit.
    changeWarmth(session, 0.6);
    sessions->keepOnly(b);
    storage->release(Call::save);
    drain(session);
    EXPECT_EQ(saves(), 1);
    EXPECT_EQ(store->project(a)->edit.recipe.warmth, 0.3);
}
