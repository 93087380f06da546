/*
 * Gives account screens a shared frame and hosts one screen on its own. HalcyraScreenChrome is a
 * child object of the content widget that watches its events. A resize records the new width;
 * showing, reparenting and font changes reuse the last width. Each of them re-runs apply, which
 * sets the window title and, once the content is wide enough, swaps the side margins for ones that
 * centre a readable column. halcyraScreen reuses a chrome already present, so the defaults stay
 * the first ones seen. HalcyraScreen marks itself as a host whose screens may close when done,
 * then builds the view for its sheet.
 */
#include "HalcyraScreen.h"

#include "Halcyra.h"
#include "HalcyraAccountView.h"
#include "HalcyraAppsView.h"
#include "HalcyraCatalog.h"
#include "HalcyraEnvironment.h"
#include "HalcyraSignInScreen.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QLayout>
#include <QVBoxLayout>

namespace HalcyraUI {

namespace {

// The layout's margins are the ones that place the content, so they win when a layout exists;
// otherwise the widget's own margins are used.
QMargins marginsOf(const QWidget* content)
{
    return content->layout() ? content->layout()->contentsMargins() : content->contentsMargins();
}

void setMargins(QWidget* content, const QMargins& margins)
{
    // Re-applying equal margins returns early, so the repeated apply calls from resizes and shows
    // leave the layout untouched when nothing changed.
    if (marginsOf(content) == margins)
        return;
    if (content->layout())
        content->layout()->setContentsMargins(margins);
    else
        content->setContentsMargins(margins);
}

} // namespace

HalcyraScreenChrome::HalcyraScreenChrome(QWidget* content, HalcyraSheet sheet)
    : QObject(content)
    , m_content(content)
    , m_sheet(sheet)
    , m_defaultMargins(marginsOf(content))
{
    content->installEventFilter(this);
    apply();
}

std::optional<QString> HalcyraScreenChrome::title() const
{
    // No title once the content is gone or when it sits in the settings pane; apply then sets an
    // empty window title.
    if (!m_content || HalcyraEnvironment::isSettingsPane(m_content))
        return std::nullopt;
    const HalcyraKit::Halcyra* halcyra = HalcyraEnvironment::halcyra(m_content);
    // Without an account object in the host's values this is false, so the service-naming titles
    // are used.
    const bool inAccountApp = halcyra && halcyra->configuration().appID == HalcyraKit::HalcyraCatalog::accountApp().id;
    return HalcyraLayout::title(m_sheet, inAccountApp);
}

double HalcyraScreenChrome::readable() const
{
    // The user's text size is the font the screen is given, measured against the
    // application's default font.
    const int base = QFontInfo(QApplication::font()).pixelSize();
    // Example: application font 13 px, content font 26 px gives 560 * 26 / 13 = 1120; a zero pixel
    // size on either side keeps the plain 560.
    const int body = m_content ? QFontInfo(m_content->font()).pixelSize() : base;
    if (base <= 0 || body <= 0)
        return HalcyraScreenMetrics::readableWidth;
    return HalcyraScreenMetrics::readableWidth * body / base;
}

int HalcyraScreenChrome::horizontalMargin() const
{
    // Before the first resize m_width is 0, so this gives the default left margin.
    return readableMargin(m_width, readable()).value_or(m_defaultMargins.left());
}

std::optional<int> HalcyraScreenChrome::readableMargin(double width, double readable)
{
    // Example: width 800, readable 560 gives 120, which is used; width 600 gives 20, which is not
    // larger than 20, so none; width 0 gives a negative margin and none.
    const double margin = (width - readable) / 2;
    if (margin > HalcyraScreenMetrics::smallestMargin)
        return qRound(margin);
    return std::nullopt;
}

void HalcyraScreenChrome::setSheet(HalcyraSheet sheet)
{
    m_sheet = sheet;
    apply();
}

void HalcyraScreenChrome::refresh()
{
    apply();
}

bool HalcyraScreenChrome::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content) {
        switch (event->type()) {
        case QEvent::Resize:
            // Only a resize updates the width; the other events re-apply with the last width seen.
            m_width = m_content->width();
            apply();
            break;
        case QEvent::Show:
        case QEvent::ParentChange:
        case QEvent::FontChange:
            apply();
            break;
        default:
            break;
        }
    }
    // The event is never consumed, so the content still handles it normally.
    return QObject::eventFilter(watched, event);
}

void HalcyraScreenChrome::apply()
{
    if (!m_content)
        return;
    m_content->setWindowTitle(title().value_or(QString()));
    QMargins margins = m_defaultMargins;
    // Only left and right change; top and bottom keep their defaults.
    if (const auto side = readableMargin(m_width, readable())) {
        margins.setLeft(*side);
        margins.setRight(*side);
    }
    setMargins(m_content, margins);
}

HalcyraScreenChrome* halcyraScreen(QWidget* content, HalcyraSheet sheet)
{
    // Only direct children count, matching the chrome's parent being the content itself.
    if (auto* chrome = content->findChild<HalcyraScreenChrome*>(QString(), Qt::FindDirectChildrenOnly)) {
        chrome->setSheet(sheet);
        return chrome;
    }
    return new HalcyraScreenChrome(content, sheet);
}

namespace {

// Every screen inside may close its presentation once it is done; the value is set before the
// screen's view is made, so the view sees it from the start.
QWidget* screenView(HalcyraSheet screen, QWidget* host)
{
    // Set on the host before the view exists, so the view reads it while it is built.
    HalcyraEnvironment::setDismissesWhenDone(host, true);
    switch (screen) {
    case HalcyraSheet::signIn:
        return makeSignInScreen(host);
    case HalcyraSheet::account:
        return new HalcyraAccountView(host);
    case HalcyraSheet::apps:
        return new HalcyraAppsView(host);
    }
    // Reached only for a value outside the three sheets; an empty widget keeps m_view non-null.
    return new QWidget(host);
}

} // namespace

HalcyraScreen::HalcyraScreen(HalcyraSheet screen, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
    , m_view(screenView(screen, this))
{
    // For example "halcyra.screen.account", from the sheet's raw value.
    setObjectName(QStringLiteral("halcyra.screen.") + toString(screen));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // Copied once; a later change to the view's title is not followed here.
    setWindowTitle(m_view->windowTitle());
}

} // namespace HalcyraUI
