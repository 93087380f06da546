/*
 * Builds the inspector of the two brush tools as one column: for the edges tool an Erase/Restore
 * segmented picker, then the brush-size slider, then either the healing hint or the Remove Plain
 * Backdrop button. The picker and the slider write straight into the window binding's state
 * through update. The binding's stateChanged signal drives showState, which copies that state back
 * into the controls. The guarded window pointer becomes null once the binding is destroyed, and
 * every handler then returns without acting.
 */
#include "BrushInspector.h"

#include "DrawnIcon.h"
#include "PhotoWindowBinding.h"
#include "RecipeSlider.h"
#include "TextStyle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvia {

namespace {

// A wand whose tip gives off rays: the symbol of the one-step backdrop removal.
QIcon wandIcon(const QPalette& palette, int glyphSize)
{
    // Every coordinate is given in units and multiplied by unit, so the figure scales with the
    // glyph; the figure spans roughly 0 to 16 units.
    return drawnIcon(glyphSize, InterfaceComponents::tintColor(palette),
        palette.color(QPalette::Disabled, QPalette::ButtonText), [](QPainter& painter, const QColor& ink, qreal unit) {
            // The handle: a thick, round-capped line from the lower left up to just short of the
            // tip.
            painter.setPen(QPen(ink, 1.8 * unit, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(2 * unit, 14 * unit), QPointF(9.5 * unit, 6.5 * unit));
            painter.setPen(QPen(ink, 1.1 * unit, Qt::SolidLine, Qt::RoundCap));
            // Each pair is one ray's start and end in units, placed around the tip point (11.5,
            // 4.5); they are scaled by unit only when drawn.
            const QPointF rays[][2] = {
                { { 11.5, 0.8 }, { 11.5, 2.2 } },
                { { 15.2, 4.5 }, { 13.8, 4.5 } },
                { { 14.2, 1.8 }, { 13.2, 2.8 } },
                { { 14.2, 7.2 }, { 13.2, 6.2 } },
                { { 8.8, 1.8 }, { 9.8, 2.8 } },
            };
            for (const auto& ray : rays)
                painter.drawLine(ray[0] * unit, ray[1] * unit);
            // With the thinner round pen this leaves a dot at the centre of the rays.
            painter.drawPoint(QPointF(11.5, 4.5) * unit);
        });
}

} // namespace

BrushInspector::BrushInspector(
    bool heals, PhotoWindowBinding& window, std::function<void()> removePlainBackdrop, QWidget* parent)
    : QWidget(parent)
    , m_heals(heals)
    , m_window(&window)
    , m_removePlainBackdrop(std::move(removePlainBackdrop))
    // The size takes effect at once and is never saved, so the slider commits nothing.
    , m_size(new RecipeSlider(QStringLiteral("Brush size"), window.state().brushRadius,
          { minimumRadius, maximumRadius, radiusStep }, QStringLiteral("brush-size"), SliderReadout::hidden(),
          std::nullopt, nullptr, this))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(rowSpacing);
    column->setContentsMargins(0, 0, 0, 0);

    // Only the edges tool gets a picker; with heals, m_modePicker and m_modes stay null, which
    // eraseButton, restoreButton and showState test for.
    if (!heals) {
        m_modePicker = new QWidget(this);
        m_modePicker->setObjectName(QStringLiteral("corvia.brush.mode"));
        m_modePicker->setAccessibleName(QStringLiteral("Brush"));
        auto* row = new QHBoxLayout(m_modePicker);
        row->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
        row->setSpacing(8);
        row->addWidget(new QLabel(QStringLiteral("Brush"), m_modePicker));
        // The two segments sit edge to edge, as one control.
        auto* segments = new QHBoxLayout;
        segments->setSpacing(0);
        // Button ids are the BrushMode values cast to int, so the id from idClicked converts
        // straight back to a mode, and button(id) finds the segment for a mode.
        m_modes = new QButtonGroup(this);
        m_modes->setExclusive(true);
        for (const auto& [mode, title] : { std::pair { BrushMode::erase, QStringLiteral("Erase") },
                 { BrushMode::restore, QStringLiteral("Restore") } }) {
            auto* segment = new QPushButton(title, m_modePicker);
            segment->setCheckable(true);
            // Both segments expand and get stretch 1, so they split the row's width evenly.
            segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            m_modes->addButton(segment, static_cast<int>(mode));
            segments->addWidget(segment, 1);
        }
        row->addLayout(segments, 1);
        column->addWidget(m_modePicker);
        // idClicked follows clicks, not setChecked, so showState checking a segment writes nothing
        // back into the state.
        connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
            if (!m_window)
                return;
            m_window->update([id](PhotoWindowState& state) { state.edgeMode = static_cast<BrushMode>(id); });
        });
    }

    column->addWidget(m_size);
    // The new radius goes into the window state; the stateChanged that follows makes showState set
    // the slider to the value it already shows.
    connect(m_size, &RecipeSlider::valueEdited, this, [this](double value) {
        if (!m_window)
            return;
        m_window->update([value](PhotoWindowState& state) { state.brushRadius = value; });
    });

    if (heals) {
        m_hint = new QLabel(healingHint(), this);
        m_hint->setWordWrap(true);
        m_hint->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::footnote));
        InterfaceComponents::useSecondaryTextColor(m_hint);
        m_hint->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
        column->addWidget(m_hint);
    } else {
        m_remove = new QPushButton(removeTitle(), this);
        m_remove->setObjectName(QStringLiteral("corvia.remove-plain-background"));
        m_remove->setAccessibleDescription(removeHint());
        m_remove->setToolTip(removeHint());
        QFont font = InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::subheadline);
        font.setWeight(QFont::Medium);
        m_remove->setFont(font);
        // Glyph side is the font's pixel size plus 4, for example 13 → 17; a font sized in points
        // reports a pixel size of -1, so it falls back to 15.
        const int glyph = font.pixelSize() > 0 ? font.pixelSize() + 4 : 15;
        m_remove->setIconSize(QSize(glyph, glyph));
        m_remove->setIcon(wandIcon(palette(), glyph));
        m_remove->setMinimumHeight(removeMinimumHeight);
        auto* padded = new QHBoxLayout;
        padded->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
        padded->addWidget(m_remove);
        column->addLayout(padded);
        // The action may be empty, and then the button does nothing.
        connect(m_remove, &QPushButton::clicked, this, [this] {
            if (m_removePlainBackdrop)
                m_removePlainBackdrop();
        });
    }
    // The stretch keeps the controls packed at the top when the inspector is taller than they
    // need.
    column->addStretch(1);

    connect(&window, &PhotoWindowBinding::stateChanged, this, &BrushInspector::showState);
    // Called once after connecting, so the controls start in step with the state before any change
    // arrives.
    showState();
}

BrushInspector::~BrushInspector() = default;

QAbstractButton* BrushInspector::eraseButton() const
{
    // Null with the retouch tool, which has no group.
    return m_modes ? m_modes->button(static_cast<int>(BrushMode::erase)) : nullptr;
}

QAbstractButton* BrushInspector::restoreButton() const
{
    return m_modes ? m_modes->button(static_cast<int>(BrushMode::restore)) : nullptr;
}

void BrushInspector::showState()
{
    if (!m_window)
        return;
    const PhotoWindowState& state = m_window->state();
    m_size->setValue(state.brushRadius);
    if (m_modes) {
        // Heal is no edge mode: neither segment is chosen for it.
        QAbstractButton* chosen = m_modes->button(static_cast<int>(state.edgeMode));
        // button() gives null for an id not in the group; heal is also ruled out by name, so a
        // heal state leaves the last checked segment as it was.
        if (chosen && state.edgeMode != BrushMode::heal)
            chosen->setChecked(true);
    }
}

} // namespace corvia
