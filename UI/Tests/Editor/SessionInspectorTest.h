#pragma once

// A fixture for an inspector that edits the draft of one photo's editing session, over a real
// photo store on the in-memory workers: it opens the library's first photo, shows the inspector
// and reads back what the store saved.

#include "BackgroundTestSupport.h"
#include "EditorSession.h"
#include "RecipeSlider.h"

#include <QTest>

#include <memory>

namespace corvia::testing {

template <typename Inspector> class SessionInspectorTest : public BackgroundStoreTest {
protected:
    // Opens the first photo of `stored` and shows the inspector over its session.
    void open()
    {
        openStoreWithImages();
        id = store->library().projects[0].id;
        initial = recipe();
        session = EditorSession::create(*store, id);
        inspector = makeInspector();
        inspector->resize(420, 260);
        inspector->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.get()));
    }
    virtual std::unique_ptr<Inspector> makeInspector() { return std::make_unique<Inspector>(session); }
    void TearDown() override
    {
        inspector.reset();
        session.reset();
        BackgroundStoreTest::TearDown();
    }
    EditRecipe recipe() const { return store->project(id)->edit.recipe; }
    int saves() const { return storage->inner().callCount(GatedStorage::Call::save); }
    // Lets the session run its queued steps and the store finish.
    void drain()
    {
        waitUntil([this] { return !session->isWorking(); });
        settle();
    }
    // Sets the draft as a control would while the user works, saving nothing.
    void changeDraft(const std::function<void(EditRecipe&)>& change)
    {
        EditRecipe draft = session->draft();
        change(draft);
        session->setDraft(draft);
    }

    // Drags the slider's handle `dx` pixels and lets go, in small moves as a hand would.
    static void drag(RecipeSlider* slider, int dx)
    {
        RecipeSliderTrack* track = slider->track();
        const QPoint start = track->handleRect().center();
        QTest::mousePress(track, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(track, start + QPoint(dx * step / 4, 0));
        QTest::mouseRelease(track, Qt::LeftButton, {}, start + QPoint(dx, 0));
    }

    QUuid id;
    EditRecipe initial;
    std::shared_ptr<EditorSession> session;
    std::unique_ptr<Inspector> inspector;
};

} // namespace corvia::testing
