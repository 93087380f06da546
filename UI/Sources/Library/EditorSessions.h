#pragma once

#include <QHash>
#include <QUuid>

#include <memory>
#include <optional>

namespace corvia {

class EditorSession;
class PhotoStore;

// A window's editing sessions, one per photo it edits, so that the editor, the inspector column
// and the menu commands of that window all work on the same session of a photo. The window makes
// one when it first appears and shares it by reference among its views; releasing it commits
// nothing by itself.
//
// A session dropped from the cache is committed first and keeps running until its queue is done
// (the session's worker holds it), so its last draft still reaches the store. GUI thread only.
class EditorSessions {
public:
    EditorSessions() = default;
    EditorSessions(const EditorSessions&) = delete;
    EditorSessions& operator=(const EditorSessions&) = delete;

    // The cached session of the photo, or a new one made now (its draft taken from the store's
    // recipe of that moment) and kept. Never fails, never drops anything.
    std::shared_ptr<EditorSession> session(const QUuid& projectId, PhotoStore& store);

    // Commits and drops every session except the one of `projectId` (every session when none).
    // Returns at once: the commits run afterwards, each on its own session's queue. The library
    // window calls it whenever the photo open in it changes.
    void keepOnly(const std::optional<QUuid>& projectId);

    qsizetype count() const { return m_sessions.size(); }
    bool contains(const QUuid& projectId) const { return m_sessions.contains(projectId); }

private:
    QHash<QUuid, std::shared_ptr<EditorSession>> m_sessions;
};

} // namespace corvia
