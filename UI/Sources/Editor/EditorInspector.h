#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class QLabel;

namespace corvia {

class EditorSession;
class PhotoStore;
class PhotoWindowBinding;
class ToolInspector;
class ToolPalette;

// The editor's inspector column: the tool palette, the chosen tool's title and its inspector,
// which takes all the height left. It follows the window's tool by itself.
class EditorInspector : public QWidget {
    Q_OBJECT
public:
    static constexpr int paletteHorizontalPadding = 10;
    static constexpr int paletteTopPadding = 8;
    static constexpr int titleHorizontalPadding = 16;
    static constexpr int titleTopPadding = 14;
    static constexpr int titleBottomPadding = 4;

    EditorInspector(PhotoStore& store, std::shared_ptr<EditorSession> session, QUuid projectId,
        PhotoWindowBinding& window, QWidget* parent = nullptr);
    ~EditorInspector() override;

    ToolPalette* palette() const { return m_palette; }
    QLabel* titleLabel() const { return m_title; }
    ToolInspector* toolInspector() const { return m_inspector; }

private:
    void windowChanged();

    QPointer<PhotoWindowBinding> m_window;
    ToolPalette* m_palette;
    QLabel* m_title;
    ToolInspector* m_inspector;
};

} // namespace corvia
