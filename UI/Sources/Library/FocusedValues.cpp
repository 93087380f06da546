/*
 * Keeps the published window holders and editor sessions in two lists, one entry per widget, and
 * answers each query by scanning a list from its newest entry back for one whose widget sits in
 * the focus window. Every publish, withdraw, widget destruction, holder destruction and
 * focus-window change ends in refresh, which compares the current answers with the last pointers
 * it told and emits changed only on a difference. Each widget is connected to forget once, by
 * watch, which must run before its entry is replaced.
 */
#include "FocusedValues.h"

#include "EditorSession.h"
#include "PhotoWindowBinding.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace corvia {

FocusedValues::FocusedValues(QObject* parent)
    : QObject(parent)
{
    // The answers depend on which window has focus, so a focus change alone can change them.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &FocusedValues::refresh);
}

FocusedValues::~FocusedValues() = default;

bool FocusedValues::isInKeyWindow(const QWidget* widget)
{
    const QWindow* focus = QGuiApplication::focusWindow();
    // A widget of a window that has never been shown has no window handle yet; it cannot be key.
    return focus && widget->window()->windowHandle() == focus;
}

void FocusedValues::watch(QWidget* widget)
{
    // Watched once per widget; `forget` runs with the widget half destroyed, so it compares
    // pointers only.
    for (const WindowEntry& entry : std::as_const(m_windows))
        if (entry.widget == widget)
            return;
    for (const EditorEntry& entry : std::as_const(m_editors))
        if (entry.widget == widget)
            return;
    // The destroyed signal hands over a QObject pointer whose widget part is already torn down, so
    // forget never treats it as a widget.
    connect(widget, &QObject::destroyed, this, &FocusedValues::forget);
}

void FocusedValues::forget(QObject* widget)
{
    // Both lists are cleared, since one widget may have published a holder and a session.
    m_windows.removeIf([widget](const WindowEntry& entry) { return entry.widget == widget; });
    m_editors.removeIf([widget](const EditorEntry& entry) { return entry.widget == widget; });
    refresh();
}

void FocusedValues::publishWindow(QWidget* widget, PhotoWindowBinding* binding)
{
    Q_ASSERT(widget && binding);
    watch(widget);
    // Dropping the old entry and appending the new one keeps one entry per widget and makes it the
    // newest, so keyWindowEntry prefers it.
    m_windows.removeIf([widget](const WindowEntry& entry) { return entry.widget == widget; });
    m_windows.append(WindowEntry { widget, binding });
    // A holder destroyed before its window withdraws it stops counting at once.
    connect(binding, &QObject::destroyed, this, &FocusedValues::refresh, Qt::UniqueConnection);
    refresh();
}

void FocusedValues::withdrawWindow(QWidget* widget)
{
    m_windows.removeIf([widget](const WindowEntry& entry) { return entry.widget == widget; });
    refresh();
}

void FocusedValues::publishEditor(QWidget* widget, const std::shared_ptr<EditorSession>& session)
{
    Q_ASSERT(widget && session);
    watch(widget);
    m_editors.removeIf([widget](const EditorEntry& entry) { return entry.widget == widget; });
    m_editors.append(EditorEntry { widget, session });
    refresh();
}

void FocusedValues::withdrawEditor(QWidget* widget)
{
    m_editors.removeIf([widget](const EditorEntry& entry) { return entry.widget == widget; });
    refresh();
}

PhotoWindowBinding* FocusedValues::photoWindow() const
{
    const WindowEntry* entry = keyWindowEntry();
    // keyWindowEntry already skipped entries whose holder was destroyed, so a found entry has a
    // live binding here.
    return entry ? entry->binding.data() : nullptr;
}

QWidget* FocusedValues::photoWindowWidget() const
{
    const WindowEntry* entry = keyWindowEntry();
    return entry ? entry->widget : nullptr;
}

const FocusedValues::WindowEntry* FocusedValues::keyWindowEntry() const
{
    // The latest publication wins, should a window publish from two widgets.
    for (auto entry = m_windows.crbegin(); entry != m_windows.crend(); ++entry)
        if (entry->binding && isInKeyWindow(entry->widget))
            return &*entry;
    return nullptr;
}

std::shared_ptr<EditorSession> FocusedValues::photoEditor() const
{
    // A session that has expired is passed over, so an older live session published in the same
    // key window can still answer.
    for (auto entry = m_editors.crbegin(); entry != m_editors.crend(); ++entry)
        if (isInKeyWindow(entry->widget))
            if (auto session = entry->session.lock())
                return session;
    return nullptr;
}

void FocusedValues::refresh()
{
    PhotoWindowBinding* window = photoWindow();
    // Only the address is kept, for comparison; the shared pointer is released at the end of the
    // statement.
    EditorSession* editor = photoEditor().get();
    // For example, a focus change between two windows that published nothing leaves both null and
    // emits nothing.
    if (window == m_toldWindow && editor == m_toldEditor)
        return;
    m_toldWindow = window;
    m_toldEditor = editor;
    emit changed();
}

} // namespace corvia
