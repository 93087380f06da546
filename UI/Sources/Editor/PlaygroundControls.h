#pragma once

#include "SheetSection.h"

#include <QString>

#include <functional>
#include <memory>

class QPushButton;
class QTextEdit;

namespace corvia {

class EditorSession;
class ScenePlayground;

// The prompt part of the generated-scene sheet: a description of the setting, and the button
// that has the scene playground make a scene from it, exactly as typed. The button works only
// when the playground is available here and the description holds more than white space. A
// generated file is read at once, whole; its picture then goes to the photo as its background
// through a queued session step, and `finished` closes the sheet. A file that cannot be read
// closes the sheet first and then shows why in the store's error message, queuing nothing.
// Cancelling the playground leaves everything as it was.
class PlaygroundControls : public SheetSection {
    Q_OBJECT

public:
    static constexpr int promptMinimumLines = 3;
    static constexpr int promptMaximumLines = 6;
    static constexpr int iconSide = 16;
    static QString defaultPrompt();

    PlaygroundControls(std::shared_ptr<EditorSession> session, std::shared_ptr<ScenePlayground> playground,
        std::function<void()> finished, QWidget* parent = nullptr);
    ~PlaygroundControls() override;

    // Read from the playground when the controls are made.
    bool isAvailable() const { return m_available; }
    // The playground is up.
    bool showsPlayground() const { return m_showsPlayground; }
    QString prompt() const;

    QTextEdit* promptField() const { return m_prompt; }
    QPushButton* generateButton() const { return m_generate; }

    // Has the playground make a scene from the prompt; does nothing while the button is off.
    void generate();

private:
    bool canGenerate() const;
    void promptChanged();
    // Sizes the field to its text, between the least and the most lines it shows.
    void fitPrompt();
    void generated(const QString& path);

    std::shared_ptr<EditorSession> m_session;
    std::shared_ptr<ScenePlayground> m_playground;
    std::function<void()> m_finished;
    bool m_available;
    bool m_showsPlayground = false;
    QTextEdit* m_prompt;
    QPushButton* m_generate;
};

} // namespace corvia
