/*
 * Builds the background tool's inspector and keeps the swatches, the photo swatch and the shadow
 * slider in step with the session draft. A colour swatch or a shadow release writes the draft and
 * commits. The Photo swatch runs pickBackground and tracks only whether the chooser is up. The AI
 * Scene swatch opens one sheet at a time. The member initialisers depend on declaration order: the
 * picker uses m_photos, and the swatch row takes the two extra swatches made before it.
 */
#include "BackgroundInspector.h"

#include "AISceneView.h"
#include "BackgroundFill.h"
#include "BackgroundImport.h"
#include "BackgroundSwatches.h"
#include "DesktopPhotoPresenter.h"
#include "EditorSession.h"
#include "EditorSymbols.h"
#include "PhotoStore.h"
#include "RecipeFields.h"
#include "RecipeSlider.h"
#include "ScenePlayground.h"
#include "SwatchLabel.h"
#include "SystemSymbol.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace corvia {

namespace {

// The system's indigo, purple, pink and orange, the colours of the generated-scene swatch.
constexpr QRgb sceneColors[] = { 0xff5856d6, 0xffaf52de, 0xffff2d55, 0xffff9500 };

void paintSceneFill(QPainter& painter, const QRectF& box)
{
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    const int stops = int(std::size(sceneColors));
    for (int index = 0; index < stops; ++index)
        gradient.setColorAt(qreal(index) / (stops - 1), QColor::fromRgb(sceneColors[index]));
    painter.fillRect(box, gradient);
    const qreal side = BackgroundInspector::sceneSymbolSide;
    InterfaceComponents::SystemSymbol::paint(painter,
        QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), QStringLiteral("sparkles"), Qt::white,
        InterfaceComponents::SystemSymbol::Weight::semibold);
}

} // namespace

BackgroundInspector::BackgroundInspector(std::shared_ptr<EditorSession> session,
    std::shared_ptr<PhotoPickerPresenter> photos, std::shared_ptr<ScenePlayground> playground, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_photos(photos ? std::move(photos) : std::make_shared<DesktopPhotoPresenter>())
    , m_playground(playground ? std::move(playground) : std::make_shared<GeneratedScenePlayground>())
    , m_picker(std::make_shared<PhotoPicker>(m_photos))
    , m_photoSwatch(new SwatchLabel(QStringLiteral("Photo"), false,
          [this](QPainter& painter, const QRectF& box) {
              // m_photoSwatch is read at paint time, after the initialiser has stored it.
              BackgroundFill::paint(painter, box, PhotoBackground::image, m_photoSwatch->palette());
          }))
    , m_sceneSwatch(new SwatchLabel(QStringLiteral("AI Scene"), false, &paintSceneFill))
    , m_swatches(new BackgroundSwatches(
          m_session->draft().background, [this](PhotoBackground background) { choose(background); },
          { m_photoSwatch, m_sceneSwatch }, this))
    , m_shadow(new RecipeSlider(
          QStringLiteral("Shadow"), m_session->draft().shadow,
          { RecipeFields::shadow.minimum, RecipeFields::shadow.maximum, RecipeFields::shadow.step },
          QStringLiteral("shadow"), SliderReadout::percent(), std::nullopt, [this] { m_session->commit(); }, this))
{
    m_photoSwatch->setObjectName(QStringLiteral("corvia.background.photo"));
    m_photoSwatch->setAccessibleName(QStringLiteral("Photo background"));
    m_sceneSwatch->setObjectName(QStringLiteral("corvia.background.scene"));
    connect(m_photoSwatch, &QAbstractButton::clicked, this, &BackgroundInspector::choosePhoto);
    connect(m_sceneSwatch, &QAbstractButton::clicked, this, &BackgroundInspector::showScene);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(rowSpacing);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_swatches);
    column->addWidget(m_shadow);
    column->addStretch(1);

    // Each move writes only the shadow into a copy of the draft, and nothing is committed until
    // release.
    connect(m_shadow, &RecipeSlider::valueEdited, this, [this](double value) {
        EditRecipe draft = m_session->draft();
        draft.shadow = value;
        m_session->setDraft(draft);
    });
    connect(m_session.get(), &EditorSession::draftChanged, this, &BackgroundInspector::showDraft);
    showDraft();
}

BackgroundInspector::~BackgroundInspector()
{
    // The sheet is a separate window; it goes with the inspector that showed it.
    delete m_sceneSheet;
}

void BackgroundInspector::showDraft()
{
    const EditRecipe& draft = m_session->draft();
    m_swatches->setSelection(draft.background);
    // The photo swatch is an extra outside the colour swatches, so its selection is set here,
    // apart from setSelection.
    m_photoSwatch->setSelected(draft.background == PhotoBackground::image);
    m_shadow->setValue(draft.shadow);
    // The slider is disabled on the original photo, but its value is still shown.
    m_shadow->setEnabled(draft.background != PhotoBackground::original);
}

void BackgroundInspector::choose(PhotoBackground background)
{
    // Only the background changes: a picture already in the draft stays for a later "Photo".
    EditRecipe draft = m_session->draft();
    draft.background = background;
    m_session->setDraft(draft);
    // This commits even when the background is unchanged.
    m_session->commit();
}

void BackgroundInspector::choosePhoto()
{
    m_choosesPhoto = true;
    // pickOverlay checks the view it was given, so the closed callback runs only while this
    // inspector is alive. Resetting m_choosesPhoto therefore never touches a deleted inspector.
    pickBackground(m_picker, m_session, this, [this] { m_choosesPhoto = false; }, {});
}

void BackgroundInspector::showScene()
{
    // A second click while the sheet is up does nothing.
    if (m_sceneSheet)
        return;
    m_sceneSheet = new AISceneView(m_session, m_photos, m_playground, this);
    connect(m_sceneSheet, &QDialog::finished, this, [this] {
        // The pointer is cleared before deleteLater, so showsScene turns false at once and a later
        // click makes a fresh sheet.
        AISceneView* sheet = m_sceneSheet;
        m_sceneSheet = nullptr;
        if (sheet)
            sheet->deleteLater();
    });
    m_sceneSheet->open();
}

} // namespace corvia
