/*
 * Builds the template page's summary column and keeps it in step with the store and the window.
 * The constructor lays out the name, a detail grid filled from details(), the new-photo switch and
 * the apply button. It then hooks refresh() to the store's busy and library signals and to the
 * window's state. setTemplate() rebuilds the grid and calls refresh(), which reads the switch
 * state, the selection count and the busy flag back from the store and window. The switch and
 * button write only through the store (updateSettings, edit), so the widgets show what refresh()
 * reads back.
 */
#include "TemplateSummary.h"

#include "BackgroundFill.h"
#include "ButtonStyles.h"
#include "CanvasPresets.h"
#include "CommandRules.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "SliderReadout.h"
#include "TemplateMenu.h"
#include "TemplateSymbols.h"
#include "TextStyle.h"
#include "ToolbarSymbol.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvia {

using namespace InterfaceComponents;

QList<TemplateSummary::Detail> TemplateSummary::details(const EditRecipe& recipe, const QLocale& locale)
{
    // One readout formats both product size and shadow, so both follow the same percent rules; if
    // it yields no text for a value, the row keeps an empty value rather than being dropped.
    const SliderReadout percent = SliderReadout::percent();
    // Pixel sides are never grouped ("2048", not "2,048").
    QList<Detail> rows {
        { QStringLiteral("Background"), photoBackgroundTitle(recipe.background) },
        { QStringLiteral("Canvas"),
            QStringLiteral("%1, %2 \u00D7 %3")
                .arg(canvasPresetTitle(recipe.preset), QString::number(recipe.canvas.width),
                    QString::number(recipe.canvas.height)) },
        { QStringLiteral("Product size"), percent.text(recipe.scale, locale).value_or(QString()) },
    };
    // Optional rows follow the three fixed ones in this order: a recipe with shadow 0, caption
    // "Sale" and no logo gives four rows (Background, Canvas, Product size, Caption).
    if (recipe.shadow > 0)
        rows.append({ QStringLiteral("Shadow"), percent.text(recipe.shadow, locale).value_or(QString()) });
    if (!recipe.caption.isEmpty())
        rows.append({ QStringLiteral("Caption"), recipe.caption });
    if (recipe.logoAsset)
        rows.append({ QStringLiteral("Logo"), QStringLiteral("Included") });
    return rows;
}

// m_grid is built on m_details, so it becomes that widget's layout; this needs m_details declared,
// and so initialised, before m_grid.
TemplateSummary::TemplateSummary(
    PhotoStore& store, PhotoWindowBinding& window, const PhotoTemplate& photoTemplate, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_window(&window)
    , m_template(photoTemplate)
    , m_name(new QLabel(this))
    , m_details(new QWidget(this))
    , m_grid(new QGridLayout(m_details))
    , m_newPhotos(new QCheckBox(QStringLiteral("Use for new photos"), this))
    , m_apply(new QPushButton(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);

    QFont title = textStyleFont(TextStyle::largeTitle);
    title.setBold(true);
    m_name->setFont(title);
    // Plain text, so a template name containing markup is shown as typed.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setWordWrap(true);
    // Caps the title at two lines of the bold large-title font: a longer name still wraps, but
    // anything past the second line is clipped.
    m_name->setMaximumHeight(QFontMetrics(title).lineSpacing() * nameLines);
    column->addWidget(m_name);

    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(columnSpacing);
    m_grid->setVerticalSpacing(rowSpacing);
    column->addWidget(m_details, 0, Qt::AlignLeft);

    m_newPhotos->setObjectName(QStringLiteral("corvia.template.newphotos"));
    m_newPhotos->setAccessibleDescription(QStringLiteral("Every photo you add gets this look, on all your devices."));
    column->addWidget(m_newPhotos, 0, Qt::AlignLeft);
    // Connected to clicked rather than toggled, so refresh() calling setChecked never writes the
    // setting back; only a user click does.
    connect(m_newPhotos, &QCheckBox::clicked, this, &TemplateSummary::setUsedForNewPhotos);

    m_apply->setObjectName(QStringLiteral("corvia.template.apply"));
    glassButton(m_apply, ButtonPlacement::standalone);
    TemplateSymbols::setButtonSymbol(*m_apply, QStringLiteral("wand.and.stars"), toolbarSymbolSize);
    column->addWidget(m_apply, 0, Qt::AlignLeft);
    connect(m_apply, &QPushButton::clicked, this, &TemplateSummary::apply);
    column->addStretch(1);

    // Busy state, library changes and selection changes all reach the switch and the button
    // through refresh().
    connect(&store, &PhotoStore::isBusyChanged, this, &TemplateSummary::refresh);
    connect(&store, &PhotoStore::libraryChanged, this, &TemplateSummary::refresh);
    connect(&window, &PhotoWindowBinding::stateChanged, this, &TemplateSummary::refresh);
    // Fills the detail grid and runs the first refresh(); the signals above only cover later
    // changes.
    setTemplate(photoTemplate);
}

void TemplateSummary::setTemplate(const PhotoTemplate& photoTemplate)
{
    m_template = photoTemplate;
    m_name->setText(m_template.name);
    // takeAt(0) until empty clears every label pair of the previous template; takeAt only detaches
    // the item, so both the widget and the item are deleted here.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QFont callout = textStyleFont(TextStyle::callout);
    int row = 0;
    // details() gets the default locale here, so percentages follow the application's locale.
    for (const Detail& detail : details(m_template.recipe)) {
        auto* label = new QLabel(detail.label, m_details);
        auto* value = new QLabel(detail.value, m_details);
        for (QLabel* text : { label, value }) {
            text->setFont(callout);
            text->setTextFormat(Qt::PlainText);
        }
        // Only the label column is dimmed; values keep the normal text colour.
        useSecondaryTextColor(label);
        m_grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
        m_grid->addWidget(value, row, 1, Qt::AlignLeft | Qt::AlignTop);
        ++row;
    }
    refresh();
}

void TemplateSummary::refresh()
{
    // Both pointers are guarded, so once either object is destroyed the widgets keep their last
    // state.
    if (!m_store || !m_window)
        return;
    const bool busy = m_store->isBusy();
    m_newPhotos->setChecked(usesForNewPhotos(*m_store, m_template.id));
    m_newPhotos->setEnabled(!busy);
    const qsizetype selected = m_window->state().selection.size();
    m_apply->setText(TemplateMenu::applyTitle(selected));
    // With no selection the button is hidden and idealWidth() leaves it out; three selected photos
    // give the title applyTitle(3).
    m_apply->setVisible(selected > 0);
    m_apply->setEnabled(!busy);
}

int TemplateSummary::idealWidth() const
{
    // A name 450 pixels wide counts as 320 and the page wraps it; if the details grid is 340 wide,
    // 340 wins.
    int width = std::min(nameIdealWidth, m_name->fontMetrics().horizontalAdvance(m_template.name));
    width = std::max(width, m_details->sizeHint().width());
    width = std::max(width, m_newPhotos->sizeHint().width());
    // isHidden() reflects the explicit hide from refresh() even before the summary is on screen,
    // where isVisible() would be false for every child.
    if (!m_apply->isHidden())
        width = std::max(width, m_apply->sizeHint().width());
    return width;
}

void TemplateSummary::setUsedForNewPhotos(bool used)
{
    if (m_store)
        m_store->updateSettings([used, id = m_template.id](PhotoSettings& settings) {
            if (used)
                settings.newPhotoTemplate = id;
            else
                settings.newPhotoTemplate.reset();
        });
    // The switch keeps showing the store's setting until the change commits.
    refresh();
}

void TemplateSummary::apply()
{
    // Hands the whole selection and a replace-with-template change to the store in a single edit
    // call.
    if (m_store && m_window)
        m_store->edit(m_window->state().selection, RecipeChange::replace(m_template.recipe));
}

} // namespace corvia
