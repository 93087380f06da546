#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;
class QWindow;

namespace corvia {

class EditorSession;
class PhotoWindowBinding;

// The values the key window publishes for the menu-bar commands, which read nothing else:
// `photoWindow`, the state holder of the key window, and `photoEditor`, the editing session of
// the editor shown in it. Each window publishes its holder for as long as it lives; the editor
// screen publishes its session while it is shown. The key window is the top-level widget of the
// application's focus window, so a value counts only while a widget of that window published it.
//
// `changed` fires once whenever either value differs from what it was after the last change:
// on a change of the focus window, and when a value of the key window is published, withdrawn
// or destroyed. One instance serves the whole application; GUI thread only.
class FocusedValues final : public QObject {
    Q_OBJECT

public:
    explicit FocusedValues(QObject* parent = nullptr);
    ~FocusedValues() override;

    // `widget` is any widget of the window; the holder counts until it or the widget is
    // destroyed, or it is withdrawn.
    void publishWindow(QWidget* widget, PhotoWindowBinding* binding);
    void withdrawWindow(QWidget* widget);
    // Publishes the session of the editor `widget` shows, replacing any the same widget
    // published before. The registry does not keep the session alive.
    void publishEditor(QWidget* widget, const std::shared_ptr<EditorSession>& session);
    void withdrawEditor(QWidget* widget);

    // None when no window is key or the key window published nothing.
    PhotoWindowBinding* photoWindow() const;
    // The widget that published photoWindow(), so a reader can tell which kind of window is
    // key without searching the widget tree; null with it.
    QWidget* photoWindowWidget() const;
    std::shared_ptr<EditorSession> photoEditor() const;

signals:
    void changed();

private:
    struct WindowEntry {
        QWidget* widget;
        QPointer<PhotoWindowBinding> binding;
    };
    struct EditorEntry {
        QWidget* widget;
        std::weak_ptr<EditorSession> session;
    };

    static bool isInKeyWindow(const QWidget* widget);
    const WindowEntry* keyWindowEntry() const;
    void watch(QWidget* widget);
    void forget(QObject* widget);
    // Emits `changed` when the published values differ from the last ones told.
    void refresh();

    QList<WindowEntry> m_windows;
    QList<EditorEntry> m_editors;
    PhotoWindowBinding* m_toldWindow = nullptr;
    EditorSession* m_toldEditor = nullptr;
};

} // namespace corvia
