/*
 * Builds the prompt field and generate button of the scene sheet and hands a finished scene to the
 * session. Availability is read from the playground once, at construction, and a null playground
 * counts as unavailable. generate presents the playground with the prompt and guards against a
 * second presentation. Its callback reaches generated only with a path; cancelling yields none.
 * generated reads the file, then either queues the background import or reports the read error,
 * closing the sheet in both cases.
 */
#include "PlaygroundControls.h"

#include "BackgroundImport.h"
#include "EditorSession.h"
#include "EditorSymbols.h"
#include "PhotoPicker.h"
#include "PhotoStore.h"
#include "ScenePlayground.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace corvia {

QString PlaygroundControls::defaultPrompt()
{
    return QStringLiteral("An empty pale stone table beside a window, soft daylight, no objects");
}

PlaygroundControls::PlaygroundControls(std::shared_ptr<EditorSession> session,
    std::shared_ptr<ScenePlayground> playground, std::function<void()> finished, QWidget* parent)
    : SheetSection(QStringLiteral("Describe a setting"), parent)
    , m_session(std::move(session))
    , m_playground(std::move(playground))
    , m_finished(std::move(finished))
    , m_available(m_playground && m_playground->isAvailable())
    , m_prompt(new QTextEdit(this))
    , m_generate(new QPushButton(QStringLiteral("Paint Scene from Description…"), this))
{
    m_prompt->setObjectName(QStringLiteral("corvia.scene.prompt"));
    m_prompt->setAcceptRichText(false);
    m_prompt->setTabChangesFocus(true);
    m_prompt->setPlaceholderText(QStringLiteral("Describe an empty setting"));
    m_prompt->setAccessibleName(QStringLiteral("Describe an empty setting"));
    // The default text keeps the button enabled from the start when the playground is available.
    m_prompt->setPlainText(defaultPrompt());
    m_prompt->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_prompt->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_prompt->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_generate->setObjectName(QStringLiteral("corvia.scene.generate"));
    m_generate->setAutoDefault(false);
    m_generate->setIcon(EditorSymbols::icon(QStringLiteral("sparkles"), palette(), iconSide));

    addRow(m_prompt);
    addRow(m_generate);
    QLabel* note = footer();
    if (m_available) {
        note->setText(QStringLiteral("Corvia paints the scene on this computer from your description. Your real "
                                     "product goes in front of it."));
    } else {
        note->setText(QStringLiteral("Scenes cannot be painted here. Choose a photo background instead."));
        note->setObjectName(QStringLiteral("corvia.scene.unavailable"));
    }

    connect(m_prompt, &QTextEdit::textChanged, this, &PlaygroundControls::promptChanged);
    // Refitting on each document size change grows the field as wrapped lines are added and
    // shrinks it as they go.
    connect(m_prompt->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        &PlaygroundControls::fitPrompt);
    connect(m_generate, &QPushButton::clicked, this, &PlaygroundControls::generate);
    // Sets the button's enabled state and the field's height once, since neither signal fires for
    // the initial text.
    promptChanged();
    fitPrompt();
}

PlaygroundControls::~PlaygroundControls() = default;

QString PlaygroundControls::prompt() const
{
    return m_prompt->toPlainText();
}

bool PlaygroundControls::canGenerate() const
{
    // QString::trimmed takes line breaks and every other kind of white space off both ends.
    return m_available && !prompt().trimmed().isEmpty();
}

void PlaygroundControls::promptChanged()
{
    m_generate->setEnabled(canGenerate());
}

void PlaygroundControls::fitPrompt()
{
    const QTextDocument* document = m_prompt->document();
    // With a 16-pixel line and margins of 4 (8 in all), the height stays between 56 and 104; a
    // 130-pixel document is held at 104 and scrolls.
    const qreal line = QFontMetricsF(document->defaultFont()).height();
    const qreal margins = 2 * document->documentMargin();
    const qreal text = std::clamp(
        document->size().height(), promptMinimumLines * line + margins, promptMaximumLines * line + margins);
    // Rounding up keeps the last line from being clipped by a fraction, and the frame is added on
    // both sides.
    m_prompt->setFixedHeight(int(std::ceil(text)) + 2 * m_prompt->frameWidth());
}

void PlaygroundControls::generate()
{
    // m_showsPlayground stays set until the callback runs, so repeated clicks present the
    // playground once.
    if (!canGenerate() || m_showsPlayground)
        return;
    m_showsPlayground = true;
    // The controls may be destroyed while the playground is up; the callback then finds self null
    // and touches nothing.
    QPointer<PlaygroundControls> self(this);
    m_playground->present(this, prompt(), [self](std::optional<QString> path) {
        if (!self)
            return;
        self->m_showsPlayground = false;
        // A null path means the playground was cancelled, so nothing is read or queued.
        if (path)
            self->generated(*path);
    });
}

void PlaygroundControls::generated(const QString& path)
{
    // Kept here: `finished` closes the sheet that owns these controls.
    const std::shared_ptr<EditorSession> session = m_session;
    // From here on only these copies are used, because members are gone once `finished` has run.
    const std::function<void()> finished = m_finished;
    std::optional<QString> failure;
    QByteArray data;
    try {
        // The generated file is read as a picked file is: whole, with a message naming it when
        // it cannot be.
        data = PickedPhotoFile(path).data();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // On failure the sheet closes first and the message is set on the store through the local
    // session copy.
    if (failure) {
        if (finished)
            finished();
        session->store().setErrorMessage(failure);
        return;
    }
    // The import is queued before the sheet closes.
    queueBackgroundImport(*session, data);
    if (finished)
        finished();
}

} // namespace corvia
