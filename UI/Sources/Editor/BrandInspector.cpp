/*
 * Builds the brand inspector's caption and logo control sets in one column under a segmented
 * picker, showing one set at a time. Every control edits through changeDraft, which copies the
 * session's draft, applies one change and hands it back. draftChanged then trims an overlong
 * caption or calls showDraft, which refreshes each control from the draft. Commits come from the
 * field's editingFinished and the menus' and sliders' own callbacks, and right after the change
 * for the checkbox and Remove. Both build methods must run before showDraft, which reads every
 * control they create.
 */
#include "BrandInspector.h"

#include "BackgroundImport.h"
#include "ButtonStyles.h"
#include "DesktopPhotoPresenter.h"
#include "EditorSession.h"
#include "Graphemes.h"
#include "PositionMenu.h"
#include "RecipeFields.h"
#include "RecipeSlider.h"
#include "SegmentedPicker.h"
#include "TextStyle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace corvia {

namespace {

// The system's red, for the destructive Remove.
constexpr QRgb destructiveRed = 0xffff3b30;

// Passes the field's bounds and step to the slider in the order minimum, maximum, step.
RecipeSlider::Range rangeOf(const RecipeField<double>& field)
{
    return { field.minimum, field.maximum, field.step };
}

// Insets only the sides by the inspector's padding; the caller adds the returned layout to a
// parent, which then owns it.
QHBoxLayout* paddedRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(BrandInspector::horizontalPadding, 0, BrandInspector::horizontalPadding, 0);
    return row;
}

// The caption cut to whole characters at the most a recipe may hold.
QString withinCaptionLength(const QString& caption)
{
    // The limit is checked with characterCount, not QString::size, so a caption with more code
    // units than the limit but no more characters is kept whole.
    if (characterCount(caption) <= RecipeFields::maximumCaptionLength)
        return caption;
    return Platform::graphemePrefix(caption, RecipeFields::maximumCaptionLength);
}

// The title before a position menu, which names what the menu places.
QLabel* positionTitle(PositionMenu* menu, QWidget* parent)
{
    // The title reuses the menu's accessible name, so the visible and spoken names match; the
    // buddy links the label to the menu for focus.
    auto* title = new QLabel(menu->accessibleName(), parent);
    title->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::subheadline));
    title->setBuddy(menu);
    return title;
}

// The layout is installed on owner by its constructor, so owner must not already have a layout.
QVBoxLayout* plainColumn(QWidget* owner)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(BrandInspector::rowSpacing);
    return column;
}

} // namespace

// m_picker is built from m_photos after the null presenter is replaced, which relies on m_photos
// being declared before m_picker, as it is.
BrandInspector::BrandInspector(
    std::shared_ptr<EditorSession> session, std::shared_ptr<PhotoPickerPresenter> photos, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_photos(photos ? std::move(photos) : std::make_shared<DesktopPhotoPresenter>())
    , m_picker(std::make_shared<PhotoPicker>(m_photos))
    , m_partPicker(new SegmentedPicker(QStringLiteral("Brand"),
          { { int(Part::text), QStringLiteral("Text") }, { int(Part::logo), QStringLiteral("Logo") } },
          horizontalPadding, this))
    , m_textControls(new QWidget(this))
    , m_logoControls(new QWidget(this))
{
    m_partPicker->setObjectName(QStringLiteral("corvia.brand.part"));
    // Starting on text matches m_part's default and the logo controls hidden below.
    m_partPicker->setChosen(int(Part::text));
    // The picker's button ids are the int values of Part, so the clicked id casts straight back to
    // a part.
    connect(m_partPicker->group(), &QButtonGroup::idClicked, this, [this](int id) { setPart(Part(id)); });

    // Both sets are built before anything reads them; showDraft at the end needs every control to
    // exist.
    buildTextControls();
    buildLogoControls();

    auto* column = plainColumn(this);
    column->addWidget(m_partPicker);
    column->addWidget(m_textControls);
    column->addWidget(m_logoControls);
    column->addStretch(1);
    m_logoControls->hide();

    connect(m_session.get(), &EditorSession::draftChanged, this, &BrandInspector::draftChanged);
    showDraft();
}

BrandInspector::~BrandInspector() = default;

void BrandInspector::buildTextControls()
{
    // The draft seeds each control's starting value here; later values arrive only through
    // showDraft.
    const EditRecipe& draft = m_session->draft();
    auto* column = plainColumn(m_textControls);

    m_caption = new QLineEdit(draft.caption, m_textControls);
    m_caption->setObjectName(QStringLiteral("corvia.caption"));
    m_caption->setPlaceholderText(QStringLiteral("Add a caption"));
    m_caption->setAccessibleName(QStringLiteral("Caption"));
    // Every keystroke shows in the preview; the caption is saved when the field is left or
    // Return is pressed.
    // A paste too long is cut before it reaches the draft, so the preview never sees it whole.
    connect(m_caption, &QLineEdit::textEdited, this, [this](const QString& text) {
        // changeDraft runs the change before returning, so capturing text by reference is sound.
        changeDraft([&text](EditRecipe& recipe) { recipe.caption = withinCaptionLength(text); });
    });
    connect(m_caption, &QLineEdit::editingFinished, this, [this] { m_session->commit(); });
    auto* fieldRow = paddedRow();
    fieldRow->addWidget(m_caption);
    column->addLayout(fieldRow);

    // The first callback edits the draft on each pick, the second commits once the interaction
    // ends; point is captured by reference for the same reason as above.
    m_captionPosition = new PositionMenu(
        QStringLiteral("Position"), draft.captionPosition, QStringLiteral("caption.position"),
        [this](
            const PhotoPoint& point) { changeDraft([&point](EditRecipe& recipe) { recipe.captionPosition = point; }); },
        [this] { m_session->commit(); }, m_textControls);
    auto* divider = new QFrame(m_textControls);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(dividerHeight);
    m_light = new QCheckBox(QStringLiteral("Light text"), m_textControls);
    m_light->setObjectName(QStringLiteral("corvia.caption.light"));
    m_light->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::subheadline));
    m_light->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // clicked fires only for the user's toggle, not for setChecked in showDraft, so refreshing the
    // box never writes back into the draft.
    connect(m_light, &QCheckBox::clicked, this, [this](bool light) {
        changeDraft([light](EditRecipe& recipe) { recipe.captionIsLight = light; });
        m_session->commit();
    });
    auto* placeRow = paddedRow();
    // Zero spacing lets the explicit gaps decide: titleSpacing after the title, dividerPadding on
    // each side of the divider.
    placeRow->setSpacing(0);
    placeRow->addWidget(positionTitle(m_captionPosition, m_textControls), 0, Qt::AlignVCenter);
    placeRow->addSpacing(titleSpacing);
    placeRow->addWidget(m_captionPosition, 0, Qt::AlignVCenter);
    placeRow->addSpacing(dividerPadding);
    placeRow->addWidget(divider, 0, Qt::AlignVCenter);
    placeRow->addSpacing(dividerPadding);
    placeRow->addWidget(m_light, 0, Qt::AlignVCenter);
    placeRow->addStretch(1);
    auto* place = new QWidget(m_textControls);
    place->setLayout(placeRow);
    place->setMinimumHeight(PositionMenu::rowMinimumHeight);
    column->addWidget(place);

    // The slider commits through its own callback, while valueEdited below only updates the draft,
    // so a drag previews each step without saving each one.
    m_captionSize = new RecipeSlider(
        QStringLiteral("Text size"), draft.captionSize, rangeOf(RecipeFields::captionSize),
        QStringLiteral("caption-size"), SliderReadout::hidden(), std::nullopt, [this] { m_session->commit(); },
        m_textControls);
    connect(m_captionSize, &RecipeSlider::valueEdited, this,
        [this](double value) { changeDraft([value](EditRecipe& recipe) { recipe.captionSize = value; }); });
    column->addWidget(m_captionSize);
}

void BrandInspector::buildLogoControls()
{
    const EditRecipe& draft = m_session->draft();
    auto* column = plainColumn(m_logoControls);

    // The label is set by showDraft, which chooses Add or Replace from whether the draft has a
    // logo.
    m_addLogo = new QPushButton(m_logoControls);
    m_addLogo->setObjectName(QStringLiteral("corvia.logo.add"));
    InterfaceComponents::glassButton(m_addLogo, InterfaceComponents::ButtonPlacement::standalone);
    connect(m_addLogo, &QPushButton::clicked, this, &BrandInspector::chooseLogo);
    m_removeLogo = new QPushButton(QStringLiteral("Remove"), m_logoControls);
    m_removeLogo->setObjectName(QStringLiteral("corvia.logo.remove"));
    m_removeLogo->setMinimumHeight(removeMinimumHeight);
    // A plain red label, as destructive buttons in a row are.
    m_removeLogo->setFlat(true);
    QPalette red = m_removeLogo->palette();
    red.setColor(QPalette::ButtonText, QColor::fromRgb(destructiveRed));
    m_removeLogo->setPalette(red);
    // The size and place stay, so a logo added later shows where the last one was.
    connect(m_removeLogo, &QPushButton::clicked, this, [this] {
        // Only the asset is cleared; logoPosition and logoSize keep their values.
        changeDraft([](EditRecipe& recipe) { recipe.logoAsset.reset(); });
        m_session->commit();
    });
    auto* buttonRow = paddedRow();
    buttonRow->addWidget(m_addLogo, 0, Qt::AlignVCenter);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_removeLogo, 0, Qt::AlignVCenter);
    column->addLayout(buttonRow);

    m_logoPosition = new PositionMenu(
        QStringLiteral("Position"), draft.logoPosition, QStringLiteral("logo.position"),
        [this](const PhotoPoint& point) { changeDraft([&point](EditRecipe& recipe) { recipe.logoPosition = point; }); },
        [this] { m_session->commit(); }, m_logoControls);
    // The title and menu share one widget so showDraft can hide both with one call.
    m_logoPlace = new QWidget(m_logoControls);
    m_logoPlace->setMinimumHeight(PositionMenu::rowMinimumHeight);
    auto* placeRow = paddedRow();
    placeRow->setSpacing(titleSpacing);
    m_logoPlace->setLayout(placeRow);
    placeRow->addWidget(positionTitle(m_logoPosition, m_logoPlace), 0, Qt::AlignVCenter);
    placeRow->addWidget(m_logoPosition, 0, Qt::AlignVCenter);
    placeRow->addStretch(1);
    column->addWidget(m_logoPlace);

    m_logoSize = new RecipeSlider(
        QStringLiteral("Logo size"), draft.logoSize, rangeOf(RecipeFields::logoSize), QStringLiteral("logo-size"),
        SliderReadout::hidden(), std::nullopt, [this] { m_session->commit(); }, m_logoControls);
    connect(m_logoSize, &RecipeSlider::valueEdited, this,
        [this](double value) { changeDraft([value](EditRecipe& recipe) { recipe.logoSize = value; }); });
    column->addWidget(m_logoSize);

    // Shown only while the draft has no logo, in place of the place and size controls.
    m_logoNote = new QLabel(logoNote(), m_logoControls);
    m_logoNote->setWordWrap(true);
    m_logoNote->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::footnote));
    InterfaceComponents::useSecondaryTextColor(m_logoNote);
    m_logoNote->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
    column->addWidget(m_logoNote);
}

void BrandInspector::setPart(Part part)
{
    // Setting the picker too keeps it in step when the part is set from outside rather than by a
    // click.
    m_part = part;
    m_partPicker->setChosen(int(part));
    m_textControls->setVisible(part == Part::text);
    m_logoControls->setVisible(part == Part::logo);
}

void BrandInspector::chooseLogo()
{
    // The flag is raised before the picker opens and lowered by the callback handed to
    // pickOverlay, so choosesLogo reports the picker as up in between.
    m_choosesLogo = true;
    pickOverlay(m_picker, m_session, this, PhotoStore::Overlay::logo, [this] { m_choosesLogo = false; }, {});
}

void BrandInspector::changeDraft(const std::function<void(EditRecipe&)>& change)
{
    // The whole draft is copied, changed and set back in one step, so the session receives one
    // complete recipe per change.
    EditRecipe draft = m_session->draft();
    change(draft);
    m_session->setDraft(draft);
}

void BrandInspector::draftChanged()
{
    // A caption longer than a recipe may hold, typed, pasted or set elsewhere, is cut to whole
    // characters at once. The cut is not saved on its own: the field's edit is saved as usual.
    const QString& caption = m_session->draft().caption;
    // The cut is a prefix, so a size difference alone shows it happened: with a limit of 5,
    // "abcdefg" cuts to "abcde", sizes 7 against 5, and the shortened draft is set instead of
    // showing the long one.
    const QString cut = withinCaptionLength(caption);
    if (cut.size() != caption.size()) {
        changeDraft([&cut](EditRecipe& recipe) { recipe.caption = cut; });
        return;
    }
    showDraft();
}

void BrandInspector::showDraft()
{
    const EditRecipe& draft = m_session->draft();
    // Set only when it differs, so the cursor stays where the user types.
    if (m_caption->text() != draft.caption)
        m_caption->setText(draft.caption);
    // Position, box and size are set on every change, whichever part is visible, so switching
    // parts shows current values.
    m_captionPosition->setPoint(draft.captionPosition);
    m_light->setChecked(draft.captionIsLight);
    m_captionSize->setValue(draft.captionSize);

    // Whether a logo is present drives the button label and which logo controls show; the note
    // stands in for place and size while there is none.
    const bool hasLogo = draft.logoAsset.has_value();
    m_addLogo->setText(hasLogo ? QStringLiteral("Replace Logo…") : QStringLiteral("Add Logo…"));
    m_removeLogo->setVisible(hasLogo);
    m_logoPosition->setPoint(draft.logoPosition);
    m_logoPlace->setVisible(hasLogo);
    // The value is kept current even while hidden, so the slider is right the moment a logo
    // appears.
    m_logoSize->setValue(draft.logoSize);
    m_logoSize->setVisible(hasLogo);
    m_logoNote->setVisible(!hasLogo);
}

} // namespace corvia
