/*
 * Builds a row with one PaletteButton per tool, in the order Platform::allCases yields them, and
 * keeps the checked button in step with the window state's tool. A click writes its tool into the
 * state through the binding and then calls showTool. showTool also runs on every stateChanged, so
 * a tool chosen elsewhere shows here too. button() finds a tool's button by its index in allCases,
 * which works because the constructor appends to m_buttons in that same order.
 */
#include "ToolPalette.h"

#include "EditorSymbols.h"
#include "PhotoWindowBinding.h"
#include "TextStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace corvia {

namespace {

// A palette button: the symbol centred over the whole width, on a tinted rounded rectangle when
// its tool is chosen. The rounded rectangle is also where a click counts.
class PaletteButton final : public QToolButton {
public:
    PaletteButton(QString symbol, QWidget* parent)
        : QToolButton(parent)
        , m_symbol(std::move(symbol))
    {
        // Checkable so the checked flag can mark the chosen tool; the Expanding width, with
        // stretch 1 in the row, makes all buttons share the row equally.
        setCheckable(true);
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumHeight(ToolPalette::minimumButtonHeight);
    }

    // The ideal size is a 32 px square, but the row may squeeze a button down to the symbol's 17
    // px width.
    QSize sizeHint() const override { return { ToolPalette::minimumButtonHeight, ToolPalette::minimumButtonHeight }; }
    QSize minimumSizeHint() const override { return { ToolPalette::symbolSide, ToolPalette::minimumButtonHeight }; }

protected:
    QPainterPath shape() const
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), ToolPalette::cornerRadius, ToolPalette::cornerRadius);
        return path;
    }

    // A press in a corner outside the rounded rectangle of radius 9 does not count as a click.
    bool hitButton(const QPoint& position) const override { return shape().contains(position); }

    // Paints in layers. First comes the tinted fill at 0.16 opacity when checked, or else a faint
    // 0.06 hover fill when enabled and under the mouse. Then comes a 1.5 px tint outline when
    // focused, and last the symbol, tinted when checked and in the secondary text colour
    // otherwise.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tint = InterfaceComponents::tintColor(palette());
        if (isChecked()) {
            QColor fill = tint;
            fill.setAlphaF(float(ToolPalette::selectedOpacity));
            painter.fillPath(shape(), fill);
        } else if (underMouse() && isEnabled()) {
            QColor hover = palette().color(QPalette::WindowText);
            hover.setAlphaF(0.06f);
            painter.fillPath(shape(), hover);
        }
        if (hasFocus()) {
            painter.setPen(QPen(tint, 1.5));
            painter.drawPath(shape());
        }
        const QColor color = isChecked() ? tint : InterfaceComponents::secondaryTextColor(palette());
        const qreal side = ToolPalette::symbolSide;
        // The symbol box is centred: a 60 by 32 button puts the 17 px box at (21.5, 7.5).
        const QRectF box(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));
        EditorSymbols::paint(painter, box, m_symbol, color, palette().color(QPalette::Window));
    }

private:
    QString m_symbol;
};

} // namespace

QString ToolPalette::symbol(EditorTool tool)
{
    switch (tool) {
    case EditorTool::background:
        return QStringLiteral("square.on.circle");
    case EditorTool::canvas:
        return QStringLiteral("crop");
    case EditorTool::adjust:
        return QStringLiteral("slider.horizontal.3");
    case EditorTool::brand:
        return QStringLiteral("textformat");
    case EditorTool::retouch:
        return QStringLiteral("bandage");
    case EditorTool::edges:
        return QStringLiteral("paintbrush.pointed");
    case EditorTool::templates:
        return QStringLiteral("square.grid.2x2");
    }
    Q_UNREACHABLE();
    return {};
}

ToolPalette::ToolPalette(PhotoWindowBinding& window, QWidget* parent)
    : QWidget(parent)
    , m_window(&window)
{
    setObjectName(QStringLiteral("corvia.tools"));
    setAccessibleName(QStringLiteral("Tools"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(buttonSpacing);
    for (const EditorTool tool : Platform::allCases<EditorTool>()) {
        auto* button = new PaletteButton(symbol(tool), this);
        button->setObjectName(QStringLiteral("corvia.tool.") + Platform::toString(tool));
        button->setToolTip(title(tool));
        button->setAccessibleName(title(tool));
        row->addWidget(button, 1, Qt::AlignVCenter);
        m_buttons << button;
        // The lambda captures the tool by value; if the binding is gone, the click changes no
        // state and showTool returns at once.
        connect(button, &QToolButton::clicked, this, [this, tool] {
            if (m_window)
                m_window->update([tool](PhotoWindowState& state) { state.tool = tool; });
            // A click on the chosen tool unchecks its button; show the state again.
            showTool();
        });
    }
    connect(&window, &PhotoWindowBinding::stateChanged, this, &ToolPalette::showTool);
    showTool();
}

QToolButton* ToolPalette::button(EditorTool tool) const
{
    const auto tools = Platform::allCases<EditorTool>();
    for (qsizetype index = 0; index < m_buttons.size(); ++index)
        if (tools[std::size_t(index)] == tool)
            return m_buttons[index];
    return nullptr;
}

// Only buttons whose checked flag disagrees with the state's tool are changed, so afterwards the
// chosen tool's button alone is checked.
void ToolPalette::showTool()
{
    if (!m_window)
        return;
    const EditorTool chosen = m_window->state().tool;
    for (const EditorTool tool : Platform::allCases<EditorTool>()) {
        QToolButton* each = button(tool);
        if (each->isChecked() != (tool == chosen))
            each->setChecked(tool == chosen);
    }
}

} // namespace corvia
