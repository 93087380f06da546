/*
 * Swaps the inspector column's single child between an editor inspector and a library inspector.
 * refresh() runs on construction, on window state changes and on library changes, and rebuilds
 * only when the shown photo changes. It sets the width limits, and sizeHint gives the ideal width,
 * for whichever child was built.
 */
#include "WindowInspector.h"

#include "EditorInspector.h"
#include "EditorSessions.h"
#include "LibraryInspector.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"

#include <QApplication>
#include <QVBoxLayout>

namespace corvia {

WindowInspector::WindowInspector(
    PhotoStore& store, PhotoWindowBinding& window, EditorSessions& sessions, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_window(&window)
    , m_sessions(sessions)
{
    setObjectName(QStringLiteral("corvia.window-inspector"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&window, &PhotoWindowBinding::stateChanged, this, &WindowInspector::refresh);
    connect(&store, &PhotoStore::libraryChanged, this, &WindowInspector::refresh);
    refresh();
}

QSize WindowInspector::sizeHint() const
{
    const int ideal = m_editor ? editorIdealWidth : libraryIdealWidth;
    return { ideal, QWidget::sizeHint().height() };
}

void WindowInspector::refresh()
{
    if (!m_store || !m_window)
        return;
    const QList<QUuid>& path = m_window->state().path;
    std::optional<QUuid> photo;
    // A photo counts only when the last path entry names a project the store still holds; a
    // deleted photo falls back to the library inspector.
    if (!path.isEmpty() && m_store->project(path.last()))
        photo = path.last();
    // m_built forces the first build, since an empty m_shownPhoto would otherwise match the
    // library case and build nothing.
    if (m_built && photo == m_shownPhoto)
        return;
    m_built = true;
    m_shownPhoto = photo;
    // A control keeping the keyboard while it is deleted would give it up half destroyed.
    const QWidget* focus = QApplication::focusWidget();
    if (m_content && focus && m_content->isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
    // On the first build m_content is null and this delete does nothing.
    delete m_content;
    m_editor = nullptr;
    m_library = nullptr;
    if (photo) {
        m_editor = new EditorInspector(*m_store, m_sessions.session(*photo, *m_store), *photo, *m_window, this);
        m_content = m_editor;
        setMinimumWidth(editorMinimumWidth);
        setMaximumWidth(editorMaximumWidth);
    } else {
        m_library = new LibraryInspector(*m_store, *m_window, this);
        m_content = m_library;
        setMinimumWidth(libraryMinimumWidth);
        setMaximumWidth(libraryMaximumWidth);
    }
    layout()->addWidget(m_content);
    // Makes the parent layout re-read sizeHint(), whose width depends on m_editor.
    updateGeometry();
}

} // namespace corvia
