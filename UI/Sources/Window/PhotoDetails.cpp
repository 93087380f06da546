/*
 * Builds the single-photo inspector as an InspectorForm with three sections: a preview sized to
 * the canvas's ratio, plain-text fact rows, and action buttons. PhotoDetails holds a copy of its
 * project; showProject pushes that copy into every view, and setProject calls it only when the new
 * copy differs. The copy, paste and save-template buttons are re-enabled on each store signal that
 * can change their state. Copying and saving a template read the photo back from the store by id,
 * so they use its current recipe. The save-template sheet is created on demand and tracked through
 * m_nameSheet until it finishes.
 */
#include "PhotoDetails.h"

#include "BackgroundFill.h"
#include "ButtonStyles.h"
#include "CommandRules.h"
#include "ExportPhotosButton.h"
#include "InspectorForm.h"
#include "NameSheet.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "ProjectThumbnail.h"
#include "SheetSection.h"
#include "SkeletonDateFormat.h"
#include "TextStyle.h"
#include "ToolbarSymbol.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace corvia {

namespace {

constexpr int nameLineLimit = 2;
constexpr int factSpacing = 12;

// A fact row: the label on the leading side, the value in the secondary colour on the trailing
// side, wrapping when it is long.
QWidget* factRow(const QString& title, QLabel* value)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(factSpacing);
    auto* label = new QLabel(title, row);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label, 0, Qt::AlignTop);
    // The value is reparented into the row, which now owns it, while the caller keeps its pointer
    // to update the text.
    value->setParent(row);
    value->setTextFormat(Qt::PlainText);
    value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    InterfaceComponents::useSecondaryTextColor(value);
    // The value becomes the label's buddy and takes the row's title as its accessible name.
    label->setBuddy(value);
    value->setAccessibleName(title);
    layout->addWidget(value, 1);
    return row;
}

// A photo action: the title with its symbol, borderless in the accent colour like a form's
// buttons, starting at the row's leading edge.
QPushButton* actionButton(QPushButton* button, const QString& symbol)
{
    InterfaceComponents::glassButton(button, InterfaceComponents::ButtonPlacement::inlined);
    if (!symbol.isEmpty())
        button->setIcon(toolbarSymbolIcon(*button, symbol));
    // The Maximum horizontal policy keeps the button at its hint width instead of stretching it
    // across the row.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

QPushButton* actionButton(const QString& title, const QString& symbol)
{
    return actionButton(new QPushButton(title), symbol);
}

// The photo's name in at most two lines, the second ending in an ellipsis when the name goes
// on, laid out again whenever the row's width changes.
class NameLabel : public QLabel {
public:
    void setName(const QString& name)
    {
        m_name = name;
        setToolTip(name);
        setAccessibleDescription(name);
        relayout();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        relayout();
    }

private:
    void relayout()
    {
        // At least 1 px, so a widget not yet laid out still gets a usable line width.
        const int available = std::max(contentsRect().width(), 1);
        QTextLayout layout(m_name, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        // For a name three lines long at this width, the first pass keeps line one, trimmed. The
        // second pass takes everything from line two's start and elides it to one line's width, so
        // the rest ends in an ellipsis. A one-line name stops when createLine returns an invalid
        // line.
        for (int index = 0; index < nameLineLimit; ++index) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(available);
            if (index == nameLineLimit - 1)
                lines << fontMetrics().elidedText(m_name.mid(line.textStart()), Qt::ElideRight, available);
            else
                lines << m_name.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        const QString shown = lines.join(QLatin1Char('\n'));
        // The text is set only when it changes, since relayout runs on every resize.
        if (shown != text())
            setText(shown);
    }

    QString m_name;
};

} // namespace

DetailsPreview::DetailsPreview(PhotoStore& store, const EditSnapshot& edit, QWidget* parent)
    : QWidget(parent)
    , m_thumbnail(new ProjectThumbnail(store, edit, maximumDimension, this))
    , m_aspectRatio(aspectRatio(edit.recipe))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width lets the layout give the preview the height that heightForWidth returns for
    // its width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

double DetailsPreview::aspectRatio(const EditRecipe& recipe)
{
    // For example, a 3000 × 2000 canvas gives 1.5; a height of 0 is divided as 1, giving the width
    // itself.
    return double(recipe.canvas.width) / double(std::max(recipe.canvas.height, 1));
}

void DetailsPreview::setEdit(const EditSnapshot& edit)
{
    m_thumbnail->setEdit(edit);
    const double ratio = aspectRatio(edit.recipe);
    // With the same ratio, the thumbnail already has its new edit and its geometry still fits.
    if (ratio == m_aspectRatio)
        return;
    m_aspectRatio = ratio;
    // updateGeometry makes the layout ask heightForWidth again, and placeThumbnail refits at the
    // current size.
    updateGeometry();
    placeThumbnail();
}

int DetailsPreview::heightForWidth(int width) const
{
    // A canvas wider than zero pixels always has a positive ratio; a broken one shows square.
    const double ratio = m_aspectRatio > 0 && std::isfinite(m_aspectRatio) ? m_aspectRatio : 1.0;
    // For example, width 280 at ratio 1.5 gives lround(186.67) = 187, so sizeHint is 280 × 187.
    return int(std::lround(width / ratio));
}

QSize DetailsPreview::sizeHint() const
{
    const int width = 280;
    return QSize(width, heightForWidth(width));
}

void DetailsPreview::resizeEvent(QResizeEvent*)
{
    placeThumbnail();
}

void DetailsPreview::placeThumbnail()
{
    // Fitted inside the space at the canvas's ratio, centred.
    const double ratio = m_aspectRatio > 0 && std::isfinite(m_aspectRatio) ? m_aspectRatio : 1.0;
    QSizeF size(width(), width() / ratio);
    if (size.height() > height())
        size = QSizeF(height() * ratio, height());
    const QRect area(
        QPoint(int(std::lround((width() - size.width()) / 2)), int(std::lround((height() - size.height()) / 2))),
        QSize(int(std::lround(size.width())), int(std::lround(size.height()))));
    m_thumbnail->setGeometry(area);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), area.size()), cornerRadius, cornerRadius);
    // The mask trims the thumbnail to the rounded rectangle, in the thumbnail's own coordinates.
    m_thumbnail->setMask(QRegion(corners.toFillPolygon().toPolygon()));
}

PhotoDetails::PhotoDetails(PhotoStore& store, PhotoWindowBinding& window, PhotoProject project, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_window(&window)
    , m_project(std::move(project))
    , m_preview(new DetailsPreview(store, m_project.edit))
    , m_name(new NameLabel)
    , m_canvas(new QLabel)
    , m_background(new QLabel)
    , m_added(new QLabel)
    , m_open(actionButton(QStringLiteral("Edit Photo"), QStringLiteral("slider.horizontal.3")))
    , m_export(new ExportPhotosButton(1,
          [this] {
              // Sets the window's export sheet through the window state, for this photo's id
              // alone.
              if (m_window)
                  m_window->update([this](PhotoWindowState& state) {
                      state.sheet = WindowSheet { WindowSheet::Export { { m_project.id } } };
                  });
          }))
    , m_copyEdits(actionButton(QStringLiteral("Copy Edits"), QStringLiteral("wand.and.stars")))
    , m_pasteEdits(actionButton(QStringLiteral("Paste Edits"), QStringLiteral("wand.and.stars.inverse")))
    , m_saveTemplate(actionButton(QStringLiteral("Save Look as Template…"), QStringLiteral("square.on.square")))
{
    // The form fills the details widget edge to edge; everything below is added to it in order.
    InspectorForm* form = InspectorForm::filling(this);

    auto* previewSection = new SheetSection;
    previewSection->addRow(m_preview);
    form->addSection(previewSection);

    // The name takes the width the row leaves it and lays itself out in that width.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The canvas size uses the system fixed-width font at the label's own point size, so its
    // digits are of equal width.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(m_canvas->font().pointSizeF());
    m_canvas->setFont(digits);
    auto* facts = new SheetSection;
    facts->addRow(factRow(QStringLiteral("Name"), m_name));
    facts->addRow(factRow(QStringLiteral("Canvas"), m_canvas));
    facts->addRow(factRow(QStringLiteral("Background"), m_background));
    facts->addRow(factRow(QStringLiteral("Added"), m_added));
    form->addSection(facts);

    m_open->setObjectName(QStringLiteral("corvia.details.open"));
    m_saveTemplate->setObjectName(QStringLiteral("corvia.details.template"));
    // The export button gets the same borderless styling, with no icon set because the symbol is
    // empty.
    actionButton(m_export, QString());
    auto* actions = new SheetSection;
    for (QPushButton* button :
        { m_open, static_cast<QPushButton*>(m_export), m_copyEdits, m_pasteEdits, m_saveTemplate })
        actions->addRow(button);
    form->addSection(actions);

    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_window)
            m_window->update([this](PhotoWindowState& state) { state.open(m_project.id); });
    });
    connect(m_copyEdits, &QPushButton::clicked, this, &PhotoDetails::copyEdits);
    connect(m_pasteEdits, &QPushButton::clicked, this, &PhotoDetails::pasteEdits);
    connect(m_saveTemplate, &QPushButton::clicked, this, [this] { setNaming(true); });

    // Each of these store signals can change whether copy, paste or save is allowed, so each one
    // re-runs refreshActions.
    for (auto signal : { &PhotoStore::libraryChanged, &PhotoStore::isBusyChanged, &PhotoStore::isReadyChanged,
             &PhotoStore::copiedEditsChanged })
        connect(&store, signal, this, &PhotoDetails::refreshActions);
    showProject();
}

PhotoDetails::~PhotoDetails()
{
    // The sheet is a window of its own; it goes with the details that showed it, saving nothing.
    delete m_nameSheet;
}

void PhotoDetails::setProject(const PhotoProject& project)
{
    // LibraryInspector calls this on each redraw; an equal project changes nothing and does no
    // work.
    if (project == m_project)
        return;
    m_project = project;
    showProject();
}

QString PhotoDetails::canvasText(const PixelSize& canvas)
{
    return QString::number(canvas.width) + QStringLiteral(" × ") + QString::number(canvas.height);
}

QString PhotoDetails::addedText(const QDateTime& created, const QLocale& locale)
{
    return skeletonDateText(created, QStringLiteral("yMMMd"), locale);
}

void PhotoDetails::showProject()
{
    const EditRecipe& recipe = m_project.edit.recipe;
    m_preview->setEdit(m_project.edit);
    // m_name is always constructed as a NameLabel, which this cast relies on.
    static_cast<NameLabel*>(m_name)->setName(m_project.name);
    m_canvas->setText(canvasText(recipe.canvas));
    m_background->setText(photoBackgroundTitle(recipe.background));
    m_added->setText(addedText(m_project.created));
    refreshActions();
}

void PhotoDetails::refreshActions()
{
    if (!m_store)
        return;
    const QSet<QUuid> photo { m_project.id };
    m_copyEdits->setEnabled(canCopyEdits(*m_store, photo));
    m_pasteEdits->setEnabled(canPasteEdits(*m_store, photo));
    // Saving a look needs a photo with edits and a store that is not busy.
    m_saveTemplate->setEnabled(!m_project.isUnedited() && !m_store->isBusy());
}

void PhotoDetails::copyEdits()
{
    if (!m_store)
        return;
    // Copies the store's current recipe, not the possibly older copy held here; nothing happens if
    // the photo is gone.
    if (const std::optional<PhotoProject> photo = m_store->project(m_project.id))
        m_store->setCopiedEdits(photo->edit.recipe);
}

void PhotoDetails::pasteEdits()
{
    if (!m_store)
        return;
    // Not kept: a refusal (busy, closed) changes nothing, and a failure reaches the store's alert.
    if (const std::optional<EditRecipe> copied = m_store->copiedEdits())
        m_store->edit({ m_project.id }, RecipeChange::replace(*copied));
}

void PhotoDetails::setNaming(bool naming)
{
    // A call with the value already in effect does nothing, so closing when no sheet is up changes
    // nothing.
    if (naming == isNaming())
        return;
    if (!naming) {
        // reject finishes the sheet, and the finished handler below clears m_nameSheet and deletes
        // the sheet later.
        m_nameSheet->reject();
        return;
    }
    m_nameSheet = new NameSheet(
        QStringLiteral("Save as template"), QStringLiteral("Save"), QStringLiteral("corvia.template"),
        [this](const QString& name) { saveTemplate(name); }, QString(), this);
    // m_nameSheet is emptied first, so a finished sheet no longer counts as this details' sheet.
    // The sheet itself is deleted once control returns to the event loop.
    connect(m_nameSheet, &QDialog::finished, this, [this] {
        NameSheet* sheet = m_nameSheet;
        m_nameSheet = nullptr;
        if (sheet)
            sheet->deleteLater();
    });
    // open shows the sheet and returns at once; saving runs through the callback passed above.
    m_nameSheet->open();
}

void PhotoDetails::saveTemplate(const QString& name)
{
    if (!m_store)
        return;
    // The recipe of this moment: the photo may have changed since the sheet opened.
    const std::optional<PhotoProject> photo = m_store->project(m_project.id);
    // A photo removed in the meantime saves no template.
    if (!photo)
        return;
    m_store->saveTemplate(name, photo->edit.recipe);
}

} // namespace corvia
