/*
 * Shows a template's look on a plate with rounded corners and a shadow. The plate's stacked layout
 * shows all its children at once: either a ProjectThumbnail of an example photo rendered with the
 * template's recipe, or a background chip with a symbol over it. setTemplate picks between them
 * through example on the store's library and swaps the children. heightForWidth and the mask
 * rebuilt on each resize keep the plate in the canvas's shape.
 */
#include "TemplatePreview.h"

#include "BackgroundFill.h"
#include "PhotoStore.h"
#include "ProjectThumbnail.h"
#include "TemplateSymbols.h"
#include "TextStyle.h"

#include <QGraphicsDropShadowEffect>
#include <QPainterPath>
#include <QRegion>
#include <QStackedLayout>

#include <algorithm>
#include <cmath>

namespace corvia {

TemplatePreview::TemplatePreview(PhotoStore& store, const PhotoTemplate& photoTemplate, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_template(photoTemplate)
    , m_plate(new QWidget(this))
{
    auto* shadow = new QGraphicsDropShadowEffect(this);
    // shadowOpacity 0.12 gives alpha qRound(30.6) = 31.
    shadow->setColor(QColor(0, 0, 0, qRound(255 * shadowOpacity)));
    shadow->setBlurRadius(shadowRadius);
    shadow->setOffset(0, shadowOffset);
    setGraphicsEffect(shadow);
    auto* layout = new QStackedLayout(m_plate);
    layout->setStackingMode(QStackedLayout::StackAll);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Called last, once the plate's layout exists, because setTemplate adds widgets to it.
    setTemplate(photoTemplate);
}

void TemplatePreview::setTemplate(const PhotoTemplate& photoTemplate)
{
    m_template = photoTemplate;
    // One element for a screen reader, whatever it shows.
    setAccessibleName(QStringLiteral("Preview of ") + m_template.name);
    const std::optional<EditSnapshot> shown
        = m_store ? example(m_store->library(), m_template.recipe) : std::optional<EditSnapshot>();
    if (shown) {
        // Deleting a null pointer does nothing, so these lines run whether or not the chip was
        // shown.
        delete m_chip;
        delete m_symbol;
        m_chip = nullptr;
        m_symbol = nullptr;
        if (m_thumbnail) {
            m_thumbnail->setEdit(*shown);
        } else {
            m_thumbnail = new ProjectThumbnail(*m_store, *shown, renderDimension, m_plate);
            m_thumbnail->setAccessibleName(QString());
            m_plate->layout()->addWidget(m_thumbnail);
        }
    } else {
        delete m_thumbnail;
        m_thumbnail = nullptr;
        showChip(m_template.recipe.background);
    }
    updateGeometry();
}

void TemplatePreview::showChip(PhotoBackground background)
{
    // With the same background, the chip and symbol already shown are kept, so a refresh with an
    // unchanged look does not rebuild them.
    if (m_chip && m_chip->background() == background)
        return;
    delete m_chip;
    delete m_symbol;
    m_chip = new BackgroundFill(background, m_plate);
    m_symbol = new TemplateSymbolView(
        QStringLiteral("shippingbox"), symbolSize, InterfaceComponents::secondaryTextColor(palette()), m_plate);
    m_symbol->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = static_cast<QStackedLayout*>(m_plate->layout());
    layout->addWidget(m_chip);
    layout->addWidget(m_symbol);
    // The symbol is drawn over the chip.
    m_symbol->raise();
}

std::optional<EditSnapshot> TemplatePreview::example(const PhotoLibrary& library, const EditRecipe& recipe)
{
    const auto found = std::find_if(library.projects.begin(), library.projects.end(),
        [](const PhotoProject& photo) { return photo.edit.cutoutAsset.has_value(); });
    if (found == library.projects.end())
        return std::nullopt;
    return EditSnapshot { found->edit.workingAsset, found->edit.cutoutAsset, recipe };
}

qreal TemplatePreview::aspectRatio(const EditRecipe& recipe)
{
    // A 1600 × 1200 canvas gives 1.333. A zero or negative height divides by 1, so the ratio is
    // then the width itself.
    return qreal(recipe.canvas.width) / std::max<qreal>(recipe.canvas.height, 1);
}

ProjectThumbnail* TemplatePreview::thumbnail() const
{
    return m_thumbnail;
}

BackgroundFill* TemplatePreview::chip() const
{
    return m_chip;
}

int TemplatePreview::heightForWidth(int width) const
{
    const qreal ratio = aspectRatio(m_template.recipe);
    // A zero-width canvas gives ratio 0, and the preview falls back to a square. With a ratio of
    // 1.333, a width of 300 gives a height of 225.
    if (!std::isfinite(ratio) || ratio <= 0)
        return width;
    return qRound(width / ratio);
}

void TemplatePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The plate has no layout around it, so it is sized to the whole preview by hand here.
    m_plate->setGeometry(rect());
    clip();
}

void TemplatePreview::clip()
{
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(m_plate->rect()), cornerRadius, cornerRadius);
    // The mask is a pixel region, so it is rebuilt from the new size on each resize.
    m_plate->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

} // namespace corvia
