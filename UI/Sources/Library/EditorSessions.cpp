#include "EditorSessions.h"

#include "EditorSession.h"

#include <QList>

namespace corvia {

std::shared_ptr<EditorSession> EditorSessions::session(const QUuid& projectId, PhotoStore& store)
{
    std::shared_ptr<EditorSession>& cached = m_sessions[projectId];
    if (!cached)
        cached = EditorSession::create(store, projectId);
    return cached;
}

void EditorSessions::keepOnly(const std::optional<QUuid>& projectId)
{
    // Walks a copy of the keys: a commit may reach code that asks this cache for a session,
    // which would change the hash under a live iterator.
    const QList<QUuid> ids = m_sessions.keys();
    for (const QUuid& id : ids) {
        if (projectId == id)
            continue;
        const std::shared_ptr<EditorSession> dropped = m_sessions.take(id);
        if (dropped)
            dropped->commit();
    }
}

} // namespace corvia
