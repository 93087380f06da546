#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;

namespace corvia {

class ConfirmButton;

// What makes a scene from a description for the generated-scene sheet: this system's generator
// (GeneratedScenePlayground) or a test's script. `isAvailable` says whether it can be used here
// at all; the sheet reads it once when it opens.
class ScenePlayground {
public:
    virtual ~ScenePlayground() = default;
    virtual bool isAvailable() const = 0;
    // Puts up the generator over `parent` for `prompt`, taken exactly as the user typed it, and
    // calls `closed` exactly once, on the GUI thread: with the path of the generated image file,
    // or with none when the user cancelled.
    virtual void present(QWidget* parent, const QString& prompt, std::function<void(std::optional<QString>)> closed)
        = 0;
};

// The generator's window-modal sheet: the scene SceneGenerator made for the prompt, already
// written to its file, with "Use Scene" (which reports the file) and Close (which reports
// nothing). When the file could not be written the sheet says why in place of the picture and
// only Close is left.
class ScenePreviewSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int previewWidth = 420;
    static constexpr int previewHeight = previewWidth * 2 / 3;
    static constexpr int descriptionLines = 3;

    ScenePreviewSheet(const QString& prompt, QWidget* parent = nullptr);

    // The written file, or none when writing failed.
    const std::optional<QString>& scenePath() const { return m_path; }
    ConfirmButton* useButton() const { return m_use; }

private:
    std::optional<QString> m_path;
    QLabel* m_preview;
    ConfirmButton* m_use;
};

// This system's scene playground: SceneGenerator's scene shown in a ScenePreviewSheet. It is
// available unless made with `available` false, as tests of the sheet without a generator do.
class GeneratedScenePlayground final : public ScenePlayground {
public:
    explicit GeneratedScenePlayground(bool available = true)
        : m_available(available)
    {
    }

    bool isAvailable() const override { return m_available; }
    void present(QWidget* parent, const QString& prompt, std::function<void(std::optional<QString>)> closed) override;

private:
    bool m_available;
};

} // namespace corvia
