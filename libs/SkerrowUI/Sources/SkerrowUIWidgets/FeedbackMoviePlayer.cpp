/*
 * Plays one movie file with a single Play/Pause button. MovieControls keeps the button's state
 * apart from the player: press flips playing and returns what to ask of the player, reachedEnd
 * returns to Play, and lost also disables it. MoviePlayer creates its QMediaPlayer on the first
 * show, sends the video to a PlayerLayerView and feeds status changes and errors into the
 * controls. Every change ends in refresh, which sets the button's text, icon and enabled state and
 * emits controlsChanged.
 */
#include "FeedbackMoviePlayer.h"

#include "FeedbackCopy.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace SkerrowUI {

using namespace MoviePlayerMetrics;

namespace {

// The desktop's symbol set has no transport symbols: a filled triangle for play and two filled
// bars for pause, drawn at the button's text colour.
QIcon transportIcon(const QString& symbol, const QColor& color, qreal scale)
{
    const int side = symbolSize;
    // The pixmap has side times scale device pixels and a ratio of scale, so it draws at
    // symbolSize logical pixels: at scale 2 it is 24 by 24 pixels.
    QPixmap pixmap(QSize(side, side) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Any symbol other than pause.fill draws the play triangle.
    if (symbol == QLatin1String("pause.fill")) {
        // At side 12 each bar is 3.6 wide and inset 1.44 from its edge, which leaves a gap of
        // about 1.9 between them.
        const qreal bar = side * 0.3;
        painter.drawRoundedRect(QRectF(side * 0.12, side * 0.08, bar, side * 0.84), 1, 1);
        painter.drawRoundedRect(QRectF(side * 0.88 - bar, side * 0.08, bar, side * 0.84), 1, 1);
    } else {
        QPainterPath triangle;
        triangle.moveTo(side * 0.18, side * 0.06);
        triangle.lineTo(side * 0.94, side * 0.5);
        triangle.lineTo(side * 0.18, side * 0.94);
        triangle.closeSubpath();
        painter.drawPath(triangle);
    }
    return QIcon(pixmap);
}

} // namespace

QString MovieControls::title() const
{
    return m_playing ? FeedbackCopy::pause() : FeedbackCopy::play();
}

QString MovieControls::symbol() const
{
    return m_playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
}

void MovieControls::started()
{
    m_hasPlayer = true;
    m_playing = true;
}

MovieControls::Press MovieControls::press()
{
    // Before start, or after lost, a press leaves the state unchanged.
    if (!m_hasPlayer)
        return Press::none;
    const Press asked = m_playing ? Press::pause : Press::play;
    // The state flips before the player acts, so refresh already shows the next action.
    m_playing = !m_playing;
    return asked;
}

void MovieControls::reachedEnd()
{
    m_playing = false;
}

void MovieControls::lost()
{
    // Only start calls started, so after lost every press returns none.
    m_hasPlayer = false;
    m_playing = false;
}

PlayerLayerView::PlayerLayerView(QWidget* parent)
    : QWidget(parent)
    , m_video(new QVideoWidget(this))
{
    m_video->setAspectRatioMode(Qt::KeepAspectRatio);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_video);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PlayerLayerView::setPlayer(QMediaPlayer* player)
{
    if (m_player == player)
        return;
    // The old player is detached only while it still outputs to this view's widget.
    if (m_player && m_player->videoOutput() == m_video)
        m_player->setVideoOutput(nullptr);
    m_player = player;
    if (m_player)
        m_player->setVideoOutput(m_video);
}

MoviePlayer::MoviePlayer(const QUrl& file, QWidget* parent)
    : QWidget(parent)
    , m_file(file)
    , m_view(new PlayerLayerView(this))
    , m_button(new QPushButton(this))
{
    // The video says nothing to assistive technology; the button carries the control.
    m_view->setAccessibleName(QString());
    m_view->setFocusPolicy(Qt::NoFocus);
    m_button->setObjectName(QStringLiteral("skerrow.feedback.preview.play"));
    connect(m_button, &QPushButton::clicked, this, &MoviePlayer::pressed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    refresh();
}

MoviePlayer::~MoviePlayer()
{
    // Playback stops before the child player is destroyed along with this widget.
    if (m_player)
        m_player->stop();
}

void MoviePlayer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The player is made on the first show only, so later shows leave a paused movie paused.
    if (!m_player)
        start();
}

void MoviePlayer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_player && m_controls.playing()) {
        m_player->pause();
        // press serves only to flip the controls to not playing; the player was already paused
        // directly.
        m_controls.press();
        refresh();
    }
}

void MoviePlayer::start()
{
    m_player = new QMediaPlayer(this);
    // The audio output is the player's child, so it goes with the player.
    m_player->setAudioOutput(new QAudioOutput(m_player));
    m_view->setPlayer(m_player);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia) {
            // Back to the start, so Play plays the whole movie again.
            m_player->setPosition(0);
            m_controls.reachedEnd();
            refresh();
        } else if (status == QMediaPlayer::InvalidMedia) {
            m_controls.lost();
            refresh();
        }
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString&) {
        if (error == QMediaPlayer::NoError)
            return;
        // The player object stays after an error, so showEvent never makes another one.
        m_player->stop();
        m_controls.lost();
        refresh();
    });
    m_player->setSource(m_file);
    // started comes first so lost can override it when setSource has already failed.
    m_controls.started();
    // A source that failed at once has already reported it.
    if (m_player->error() == QMediaPlayer::NoError)
        m_player->play();
    else
        m_controls.lost();
    refresh();
}

void MoviePlayer::pressed()
{
    // press flips the state first, and the switch then asks the player for the chosen action.
    switch (m_controls.press()) {
    case MovieControls::Press::play:
        m_player->play();
        break;
    case MovieControls::Press::pause:
        m_player->pause();
        break;
    case MovieControls::Press::none:
        break;
    }
    refresh();
}

void MoviePlayer::refresh()
{
    m_button->setText(m_controls.title());
    m_button->setIcon(
        transportIcon(m_controls.symbol(), m_button->palette().color(QPalette::ButtonText), devicePixelRatioF()));
    m_button->setEnabled(m_controls.enabled());
    emit controlsChanged();
}

} // namespace SkerrowUI
