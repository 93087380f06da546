/*
 * Builds the AI Scene sheet: a scroll area holding the playground panel and a photo-background
 * button, with a Done button below. The panel's callback, the picker's completion and Done all end
 * in dismiss, which rejects the dialog. The sheet makes its own picker from the presenter it is
 * given and passes it, with the session, to pickBackground. The session also goes to the panel, so
 * a picture from either source reaches the photo through that session.
 */
#include "AISceneView.h"

#include "BackgroundImport.h"
#include "EditorSession.h"
#include "EditorSymbols.h"
#include "PhotoStore.h"
#include "PlaygroundControls.h"
#include "SheetButtons.h"
#include "SheetSection.h"
#include "TextStyle.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvia {

using InterfaceComponents::TextStyle;

AISceneView::AISceneView(std::shared_ptr<EditorSession> session, std::shared_ptr<PhotoPickerPresenter> photos,
    std::shared_ptr<ScenePlayground> playground, QWidget* parent)
    : QDialog(parent)
    , m_session(std::move(session))
    , m_picker(std::make_shared<PhotoPicker>(std::move(photos)))
    , m_controls(new PlaygroundControls(
          m_session, std::move(playground), [this] { dismiss(); }, this))
    , m_photoButton(new QPushButton(QStringLiteral("Choose Photo Background…"), this))
    , m_done(new CloseButton([this] { dismiss(); }, this))
{
    setWindowTitle(QStringLiteral("AI Scene"));
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(true);
    m_done->setObjectName(QStringLiteral("corvia.scene.done"));

    auto* heading = new QLabel(QStringLiteral("AI Scene"), this);
    heading->setFont(InterfaceComponents::textStyleFont(TextStyle::headline));
    heading->setAlignment(Qt::AlignCenter);

    m_photoButton->setObjectName(QStringLiteral("corvia.scene.photo"));
    // With autoDefault off, Return pressed in the sheet does not press this button.
    m_photoButton->setAutoDefault(false);
    m_photoButton->setIcon(EditorSymbols::icon(QStringLiteral("photo.on.rectangle"), palette(), iconSide));
    connect(m_photoButton, &QPushButton::clicked, this, &AISceneView::choosePhoto);
    auto* photoSection = new SheetSection(QString(), this);
    photoSection->addRow(m_photoButton);
    photoSection->footer()->setText(
        QStringLiteral("Check lighting, shadows, and edges before you use a generated scene in a listing."));

    // The form scrolls when the sheet is made smaller than its sections.
    auto* form = new QWidget;
    auto* sections = new QVBoxLayout(form);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(sectionSpacing);
    sections->addWidget(m_controls);
    sections->addWidget(photoSection);
    sections->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(form);
    // A resizable widget makes the form follow the viewport's width, and the stretch keeps the
    // sections at the top when there is spare height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_done, CloseButton::role);

    auto* column = new QVBoxLayout(this);
    column->addWidget(heading);
    column->addWidget(scroll, 1);
    column->addWidget(buttons);

    resize(sheetWidth, mediumHeight);
}

AISceneView::~AISceneView() = default;

void AISceneView::dismiss()
{
    reject();
}

void AISceneView::choosePhoto()
{
    // The sheet stays open while the chooser is closed without a choice.
    QPointer<AISceneView> self(this);
    pickBackground(m_picker, m_session, this, {}, [self] {
        if (self)
            self->dismiss();
    });
}

} // namespace corvia
