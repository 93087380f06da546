#pragma once

#include <QUrl>
#include <QWidget>

class QMediaPlayer;
class QPushButton;
class QVideoWidget;

namespace SkerrowUI {

namespace MoviePlayerMetrics {
inline constexpr int spacing = 12;
inline constexpr int symbolSize = 12;
} // namespace MoviePlayerMetrics

// What the movie's one button shows and does, apart from any player so it can be followed
// without real playback: disabled until a player exists, Pause while playing, Play otherwise.
class MovieControls {
public:
    enum class Press { none, play, pause };

    bool hasPlayer() const { return m_hasPlayer; }
    bool playing() const { return m_playing; }
    bool enabled() const { return m_hasPlayer; }
    QString title() const;
    // The symbol drawn beside the title: "pause.fill" while playing, else "play.fill".
    QString symbol() const;

    // The player exists and has been started.
    void started();
    // The button was pressed: what to ask of the player.
    Press press();
    // The movie ran to its end and has been wound back to the start.
    void reachedEnd();
    // The player went away or could not load its movie; the button stays on Play, disabled.
    void lost();

private:
    bool m_hasPlayer = false;
    bool m_playing = false;
};

// Shows a player's video with its aspect kept (the whole picture, letterboxed).
class PlayerLayerView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerLayerView(QWidget* parent = nullptr);

    void setPlayer(QMediaPlayer* player);
    QMediaPlayer* player() const { return m_player; }
    QVideoWidget* videoWidget() const { return m_video; }

private:
    QMediaPlayer* m_player = nullptr;
    QVideoWidget* m_video = nullptr;
};

// A movie with one Play/Pause button. The player is made the first time the view is shown and
// starts at once; at the end the movie is wound back to its start and the button offers Play
// again. Hiding the view pauses it.
class MoviePlayer : public QWidget {
    Q_OBJECT
public:
    explicit MoviePlayer(const QUrl& file, QWidget* parent = nullptr);
    ~MoviePlayer() override;

    const MovieControls& controls() const { return m_controls; }
    QMediaPlayer* player() const { return m_player; }
    QPushButton* button() const { return m_button; }
    PlayerLayerView* layerView() const { return m_view; }

signals:
    void controlsChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void start();
    void pressed();
    void refresh();

    QUrl m_file;
    MovieControls m_controls;
    QMediaPlayer* m_player = nullptr;
    PlayerLayerView* m_view = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace SkerrowUI
