#pragma once

#include "EditRecipe.h"
#include "OperationHandle.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace corvia {

class PhotoStore;

// The editor's working copy of one photo's edit, and the one road by which the editor changes
// that photo in the store. Every control reads and writes `draft` directly, so the canvas shows
// a change at once; saving the draft (`commit`) and every other store operation on the photo
// (`perform`) are steps of a serial queue. A worker coroutine runs the steps one after another,
// each only after the store's running operation, whichever window started it, has ended. After a
// step that may have changed the photo it brings the draft onto the recipe the store now holds
// with a three-way rebase, so changes the user made meanwhile survive.
//
// GUI thread only. Sessions are shared: the window's cache holds one per open photo, and a
// running worker holds its session until the queue is empty, also after the cache dropped it
// (so a commit queued when the editor closes still lands). Make them with create(). The store
// outlives every session (it lives for the whole application); a worker suspended when the store
// is destroyed is never resumed.
class EditorSession final : public QObject, public std::enable_shared_from_this<EditorSession> {
    Q_OBJECT
    Q_PROPERTY(corvia::EditRecipe draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)

public:
    // What a step does when its turn comes: usually it starts one store operation and returns
    // its handle, or none when it starts nothing (the store refused, or there is nothing to do).
    using Start = std::function<std::optional<OperationHandle>()>;

    // A session for the photo; its draft starts as the photo's current recipe, or the default
    // recipe when the store has no such photo.
    static std::shared_ptr<EditorSession> create(PhotoStore& store, const QUuid& projectId);
    ~EditorSession() override;

    PhotoStore& store() const { return m_store; }
    const QUuid& projectId() const { return m_projectId; }

    // The recipe the controls show and change. Setting it saves nothing; an equal recipe
    // notifies nobody.
    const EditRecipe& draft() const { return m_draft; }
    void setDraft(const EditRecipe& draft);

    // A worker is draining the queue: true from the first step queued until the worker finds
    // the queue empty. The editor screen takes recipe changes from the store into the draft
    // only while this is false.
    bool isWorking() const { return m_isWorking; }

    // Asks for the draft to be saved, at the end of each interaction (a slider released, a
    // choice made, the tool changed, the editor closed). Queues one commit step unless one is
    // already waiting. When its turn comes the step saves the draft as the photo's whole recipe
    // (one undo entry), or does nothing when the photo is gone or the draft equals its stored
    // recipe.
    void commit();
    // Queues a step that is not a commit. `start` runs only when the step's turn comes, so it
    // reads the draft and the library of that moment. After its operation the draft takes the
    // stored recipe's new values, keeping every change the user made since this call.
    void perform(Start start);

    // The sessions of these photos of the store that have steps queued or running, so that work
    // reading a photo's stored recipe (an export) can first wait for every edit still on its way,
    // also those of sessions no window holds any more.
    static QList<std::shared_ptr<EditorSession>> working(const PhotoStore& store, const QSet<QUuid>& projectIds);

signals:
    void draftChanged();
    void isWorkingChanged();

private:
    enum class StepKind { commit, change };
    struct Step {
        StepKind kind;
        Start start;
        // The draft the step's rebase measures the user's changes against. A change step takes
        // it when queued and follows each rebase made while it waits; a commit step takes it
        // when it starts.
        EditRecipe before;
    };

    EditorSession(PhotoStore& store, const QUuid& projectId);

    // The one place where steps enter the queue. Starts a worker from the event loop when none
    // runs, so that all steps queued in one turn of the event loop are seen together.
    void enqueue(StepKind kind, Start start);
    std::optional<OperationHandle> startCommit();
    // Sets the draft to a rebase made by the worker and carries that rebase into the baseline
    // of every change step still waiting.
    void rebaseDraft(const EditRecipe& from, const EditRecipe& stored);
    void dropQueue();
    void setIsWorking(bool isWorking);

    // The worker: a free-standing coroutine that owns a reference to its session.
    static QCoro::Task<> work(std::shared_ptr<EditorSession> session);

    PhotoStore& m_store;
    QUuid m_projectId;
    EditRecipe m_draft;
    QList<Step> m_queue;
    // A commit step waits in the queue; so the queue never holds two.
    bool m_commitQueued = false;
    bool m_isWorking = false;
};

} // namespace corvia
