/*
 * Draws the template page's drop area and its two picker buttons. TemplateDropTarget reports
 * through setTargeted() whether a drag is over the area. setTargeted() swaps the tray symbol and
 * animates m_highlight from wherever it is toward 1 or 0. paintEvent() scales the accent fill and
 * blends the dashed border by that fraction, so hovering and leaving fade rather than jump. The
 * buttons write the template id and a picker flag into the window state, and they are disabled
 * while the store is busy.
 */
#include "DropZone.h"

#include "ButtonStyles.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "TemplateDropTarget.h"
#include "TemplateSymbols.h"
#include "TextStyle.h"
#include "ToolbarSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace corvia {

using namespace InterfaceComponents;

namespace {

// The filled tray marks a drag hovering over the zone; the outlined one marks the idle state.
QString traySymbol(bool targeted)
{
    return targeted ? QStringLiteral("tray.and.arrow.down.fill") : QStringLiteral("tray.and.arrow.down");
}

} // namespace

DropZone::DropZone(PhotoStore& store, PhotoWindowBinding& window, const PhotoTemplate& photoTemplate, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_window(&window)
    , m_template(photoTemplate)
    , m_symbol(new TemplateSymbolView(traySymbol(false), symbolSize, std::nullopt, this))
    , m_photos(new QPushButton(QStringLiteral("Choose from Pictures…"), this))
    , m_files(new QPushButton(QStringLiteral("Choose in File Manager…"), this))
    , m_fade(new QVariantAnimation(this))
{
    m_fade->setDuration(highlightDuration);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step stores the fraction and repaints, and paintEvent reads it back.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_highlight = value.toReal();
        update();
    });
    setObjectName(QStringLiteral("corvia.template.drop"));
    setAccessibleName(QStringLiteral("Drop photos or a folder here"));
    setMinimumHeight(minimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    // Equal stretches above and below centre the content vertically in any height above the
    // minimum.
    column->addStretch(1);
    m_symbol->setFixedSize(symbolSize, symbolSize);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);

    auto* title = new QLabel(QStringLiteral("Drop photos or a folder here"), this);
    QFont titleFont = textStyleFont(TextStyle::title3);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    column->addWidget(title);

    auto* description = new QLabel(QStringLiteral("Each photo is imported, its background removed, and this look "
                                                  "applied. Photos from your library take the look without a copy."),
        this);
    description->setFont(textStyleFont(TextStyle::callout));
    useSecondaryTextColor(description);
    description->setAlignment(Qt::AlignHCenter);
    description->setWordWrap(true);
    description->setMaximumWidth(descriptionMaximumWidth);
    // Centred by stretches rather than an alignment, so the label is laid out at its wrapped
    // height for the width it gets.
    auto* descriptionRow = new QHBoxLayout;
    descriptionRow->addStretch(0);
    descriptionRow->addWidget(description, 1);
    descriptionRow->addStretch(0);
    column->addLayout(descriptionRow);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(buttonSpacing);
    buttons->addStretch(1);
    m_photos->setObjectName(QStringLiteral("corvia.template.photos"));
    m_files->setObjectName(QStringLiteral("corvia.template.files"));
    // Both buttons get the same glass style and sit between two stretches, so the pair is centred
    // as a group.
    for (QPushButton* button : { m_photos, m_files }) {
        glassButton(button, ButtonPlacement::standalone);
        buttons->addWidget(button);
    }
    TemplateSymbols::setButtonSymbol(*m_photos, QStringLiteral("photo.on.rectangle"), toolbarSymbolSize);
    TemplateSymbols::setButtonSymbol(*m_files, QStringLiteral("folder"), toolbarSymbolSize);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    connect(m_photos, &QPushButton::clicked, this, [this] { choose(&PhotoWindowState::choosingPhotos); });
    connect(m_files, &QPushButton::clicked, this, [this] { choose(&PhotoWindowState::choosingFiles); });
    connect(&store, &PhotoStore::isBusyChanged, this, &DropZone::refresh);

    // The id is read through a lambda at drop time, so a later setTemplate() changes which
    // template a drop applies.
    m_drop = new TemplateDropTarget(
        *this, store, window, [this] { return m_template.id; }, [this](bool targeted) { setTargeted(targeted); });
    refresh();
}

void DropZone::setTemplate(const PhotoTemplate& photoTemplate)
{
    m_template = photoTemplate;
}

void DropZone::setTargeted(bool targeted)
{
    // Repeated reports of the same state neither restart the fade nor emit the signal again.
    if (targeted == m_targeted)
        return;
    m_targeted = targeted;
    m_symbol->setName(traySymbol(targeted));
    m_fade->stop();
    // Starting from the current fraction lets a reversal continue smoothly: leaving at 0.4 fades
    // from 0.4 to 0 over the full 150 ms.
    m_fade->setStartValue(m_highlight);
    m_fade->setEndValue(targeted ? 1.0 : 0.0);
    m_fade->start();
    emit targetedChanged(targeted);
}

void DropZone::refresh()
{
    // Unlike the batch controls, a missing store counts as not busy here, so the buttons stay
    // enabled.
    const bool busy = m_store && m_store->isBusy();
    m_photos->setEnabled(!busy);
    m_files->setEnabled(!busy);
}

void DropZone::choose(bool PhotoWindowState::*picker)
{
    if (!m_window)
        return;
    // Two writes, the template first, so that the picker it opens knows what to apply.
    m_window->update([id = m_template.id](PhotoWindowState& state) { state.importTemplate = id; });
    // The picker flag is set in a second write, after the template id is already in the state.
    m_window->update([picker](PhotoWindowState& state) { state.*picker = true; });
}

void DropZone::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = tintColor(palette());
    // Stroked inside the edge: the line's centre sits half its width in.
    const QRectF area = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    if (m_highlight > 0) {
        QColor fill = tint;
        // The fill's alpha is fillOpacity times the fraction: 0.06 halfway through the fade and
        // 0.12 when fully targeted.
        fill.setAlphaF(fillOpacity * m_highlight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(area, cornerRadius, cornerRadius);
    }
    QColor idle = secondaryTextColor(palette());
    // The idle border takes half the alpha of the secondary text colour.
    idle.setAlphaF(idle.alphaF() * idleBorderOpacity);
    // A linear blend by the fraction: at 0 the border is the idle colour, at 1 the tint, and at
    // 0.5 each channel lies halfway between them.
    const auto mix = [this](qreal from, qreal to) { return from + (to - from) * m_highlight; };
    const QColor border
        = QColor::fromRgbF(float(mix(idle.redF(), tint.redF())), float(mix(idle.greenF(), tint.greenF())),
            float(mix(idle.blueF(), tint.blueF())), float(mix(idle.alphaF(), tint.alphaF())));
    QPen pen(border, borderWidth);
    // Qt measures dash patterns in pen widths, so dividing by the 2-point width gives dashes of 10
    // points and gaps of 7.
    pen.setDashPattern({ dashLength / borderWidth, gapLength / borderWidth });
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Shrinking the radius by half the border width keeps the stroke's outer edge on the corner
    // radius of the filled area.
    painter.drawRoundedRect(area, cornerRadius - borderWidth / 2, cornerRadius - borderWidth / 2);
}

} // namespace corvia
