/*
 * Builds the onboarding back button and the helper that pins a control to a host's top-leading
 * corner. OnboardingBackButton is styled as a large glass circle with a Ctrl+[ shortcut, and it
 * paints its own chevron over the body the style draws. onboardingBack creates a BackPlacement
 * parented to the host, so it is deleted with the host. The placement makes the control a child of
 * the host and repositions it from an event filter whenever the host resizes, lays out, shows or
 * changes layout direction.
 */
#include "OnboardingBackButton.h"

#include "ButtonStyles.h"
#include "OnboardingMetrics.h"
#include "SystemSymbol.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace InterfaceComponents {

namespace {

// Moves the overlaid control whenever the host changes size or direction.
class BackPlacement : public QObject {
public:
    BackPlacement(QWidget* host, int topInset, QWidget* control)
        : QObject(host)
        , m_host(host)
        , m_control(control)
        , m_topInset(topInset)
    {
        // Reparenting hides a widget, so it must be shown again or it would never appear over the
        // host.
        control->setParent(host);
        control->show();
        control->raise();
        host->installEventFilter(this);
        // Placed at once, so the control sits correctly before the host sends its first resize.
        place();
    }

    // The filter is installed only on the host, so the watched object is not checked; returning
    // false lets the host handle every event as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::LayoutDirectionChange:
        case QEvent::LayoutRequest:
        case QEvent::Show:
            place();
            break;
        case QEvent::ChildAdded:
            // Children added later would cover the control.
            if (m_control)
                m_control->raise();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void place()
    {
        if (!m_control)
            return;
        m_control->resize(m_control->sizeHint());
        const int inset = OnboardingMetrics::backLeadingInset;
        // With a host 400 wide and a control 32 wide, right-to-left gives 400 - 16 - 32 = 352, and
        // left-to-right gives 16.
        const int x
            = m_host->layoutDirection() == Qt::RightToLeft ? m_host->width() - inset - m_control->width() : inset;
        // With a top inset of 28, the control's top lands at 28 + 16 = 44.
        m_control->move(x, m_topInset + OnboardingMetrics::backTopInset);
    }

    // The placement is a child of the host, so the host exists for as long as the placement does.
    QWidget* m_host;
    // If the control is deleted before the host, this pointer becomes null and place() does
    // nothing.
    QPointer<QWidget> m_control;
    int m_topInset;
};

} // namespace

OnboardingBackButton::OnboardingBackButton(const QString& identifier, std::function<void()> action, QWidget* parent)
    : QPushButton(parent)
{
    setObjectName(identifier);
    const QString back = QCoreApplication::translate("InterfaceComponents", "Back");
    setToolTip(back);
    setAccessibleName(back);
    glassButton(this, ButtonPlacement::standalone);
    setBorderShape(this, ButtonBorderShape::circle);
    setControlSize(this, ControlSize::large);
    setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    // With a null action the button is built but nothing is connected to its clicks.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void OnboardingBackButton::paintEvent(QPaintEvent*)
{
    // The style draws the glass circle and focus ring; the chevron is drawn here so it takes the
    // label colour and follows the layout direction.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Text and icon are cleared so the style draws only the button body, and the chevron below is
    // the only glyph.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    const qreal glyph = OnboardingMetrics::backGlyphSize;
    const QPointF centre = QRectF(rect()).center();
    // The box is nudged up half a pixel. For a 40 by 40 button, the centre is (20, 20) and the box
    // is (12, 11.5, 16, 16).
    const QRectF box(centre.x() - glyph / 2, centre.y() - glyph / 2 - 0.5, glyph, glyph);
    SystemSymbol::paint(painter, box, QStringLiteral("chevron.left"), labelColor(this), SystemSymbol::Weight::semibold,
        layoutDirection());
}

QObject* onboardingBack(QWidget* host, int topInset, QWidget* control)
{
    return new BackPlacement(host, topInset, control);
}

} // namespace InterfaceComponents
