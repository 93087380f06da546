#include "EditorSession.h"

#include "AwaitWhileAlive.h"
#include "PhotoStore.h"
#include "RecipeChange.h"

#include <QMetaObject>

namespace corvia {

namespace {

// The sessions whose isWorking is true. Each one listed is alive: the worker, or the queued call
// that starts it, holds it until it leaves the list. GUI thread only.
QList<EditorSession*>& workingSessions()
{
    static QList<EditorSession*> sessions;
    return sessions;
}

} // namespace

std::shared_ptr<EditorSession> EditorSession::create(PhotoStore& store, const QUuid& projectId)
{
    // The constructor is private so that every session is shared, which its worker relies on.
    return std::shared_ptr<EditorSession>(new EditorSession(store, projectId));
}

EditorSession::EditorSession(PhotoStore& store, const QUuid& projectId)
    : m_store(store)
    , m_projectId(projectId)
{
    if (const auto photo = m_store.project(projectId))
        m_draft = photo->edit.recipe;
    // A worker suspended when the store goes is never resumed: nothing may wait for it then.
    connect(&m_store, &QObject::destroyed, this, [this] { workingSessions().removeAll(this); });
}

EditorSession::~EditorSession()
{
    // A session whose worker never started (the store went first) goes while still listed.
    workingSessions().removeAll(this);
}

QList<std::shared_ptr<EditorSession>> EditorSession::working(const PhotoStore& store, const QSet<QUuid>& projectIds)
{
    QList<std::shared_ptr<EditorSession>> found;
    for (EditorSession* session : std::as_const(workingSessions()))
        if (&session->m_store == &store && projectIds.contains(session->m_projectId))
            found.append(session->shared_from_this());
    return found;
}

void EditorSession::setDraft(const EditRecipe& draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit draftChanged();
}

void EditorSession::setIsWorking(bool isWorking)
{
    if (isWorking == m_isWorking)
        return;
    m_isWorking = isWorking;
    if (isWorking)
        workingSessions().append(this);
    else
        workingSessions().removeAll(this);
    emit isWorkingChanged();
}

void EditorSession::commit()
{
    if (m_commitQueued)
        return;
    m_commitQueued = true;
    enqueue(StepKind::commit, [this] { return startCommit(); });
}

void EditorSession::perform(Start start)
{
    enqueue(StepKind::change, std::move(start));
}

void EditorSession::enqueue(StepKind kind, Start start)
{
    // A change step measures the user's later changes from here: a change made while it waits
    // for its turn is the user's, not something its rebase may replace with the stored value.
    m_queue.append(Step { kind, std::move(start), m_draft });
    if (m_isWorking)
        return;
    setIsWorking(true);
    // Never started inline: a commit started at once would run, clear the queued mark and let
    // the next commit() of the same interaction queue a second save. The queued call belongs to
    // the store, so it is dropped (releasing the session) if the store goes first.
    QMetaObject::invokeMethod(
        &m_store, [session = shared_from_this()] { work(session); }, Qt::QueuedConnection);
}

std::optional<OperationHandle> EditorSession::startCommit()
{
    // Cleared first, so a commit() made while this save runs queues another one.
    m_commitQueued = false;
    const auto photo = m_store.project(m_projectId);
    if (!photo || photo->edit.recipe == m_draft)
        return std::nullopt;
    return m_store.edit({ m_projectId }, RecipeChange::replace(m_draft));
}

void EditorSession::dropQueue()
{
    m_queue.clear();
    m_commitQueued = false;
}

void EditorSession::rebaseDraft(const EditRecipe& from, const EditRecipe& stored)
{
    const EditRecipe old = m_draft;
    const EditRecipe rebased = EditRecipe::rebase(old, from, stored);
    // The steps still waiting see the draft move to `rebased` as the store's doing, not the
    // user's: their baselines move with it and keep only the user's own changes apart.
    for (Step& waiting : m_queue)
        if (waiting.kind == StepKind::change)
            waiting.before = EditRecipe::rebase(waiting.before, old, rebased);
    setDraft(rebased);
}

QCoro::Task<> EditorSession::work(std::shared_ptr<EditorSession> session)
{
    // The awaited values are named locals and the loop condition holds no co_await: g++ 12
    // mishandles both.
    EditorSession& self = *session;
    PhotoStore& store = self.m_store;
    while (!self.m_queue.isEmpty()) {
        // Looks again after each wait: another window may have started an operation meanwhile.
        QCoro::Task<> idling = store.whenIdle();
        co_await idling;

        Step step = self.m_queue.takeFirst();
        if (step.kind == StepKind::commit)
            step.before = self.m_draft;
        const std::optional<OperationHandle> handle = step.start();
        if (!handle) {
            // Before the library is open nothing queued could run.
            if (!store.isReady())
                self.dropQueue();
            continue;
        }
        QFuture<void> completion = handle->completion();
        auto completed = awaitWhileAlive(&store, completion);
        co_await completed;

        // A photo deleted or gone after a reload ends the step; later commits find nothing.
        const std::optional<PhotoProject> photo = store.project(self.m_projectId);
        if (!photo)
            continue;
        const EditRecipe& stored = photo->edit.recipe;
        // Only this step's own failure counts: the store's error message may still show an
        // older failure, another window's or a refused drop.
        if (handle->outcome() == Observability::OperationOutcome::failure) {
            self.dropQueue();
            self.setDraft(EditRecipe::rebase(self.m_draft, step.before, stored));
        } else if (step.kind == StepKind::change) {
            // After a cancelled commit the draft keeps the changes whose saving was cancelled;
            // after a saved one it already equals what was saved, apart from later changes.
            self.rebaseDraft(step.before, stored);
        }
    }
    // No suspension between the empty check and this: a step queued from here on starts a
    // new worker.
    self.setIsWorking(false);
}

} // namespace corvia
