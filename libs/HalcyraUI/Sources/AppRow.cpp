/*
 * Builds one clickable row of the apps list, plus the helpers it draws on. opensApp decides both
 * the Destination symbol and the accessible description, so the two always agree. appDetailLine
 * composes the detail text handed to AppText. isAccessibilityTextSize compares fonts, while the
 * row itself takes its stacked choice as a constructor argument. Children ignore the mouse so the
 * button gets each click, and sizing is handed to the layout so wrapped text sets the height; a
 * click starts a coroutine that asks the account object to open the app.
 */
#include "AppRow.h"

#include "AppText.h"
#include "Destination.h"
#include "Halcyra.h"
#include "HalcyraAppIcon.h"
#include "HalcyraEnvironment.h"
#include "HalcyraRelativeDate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace HalcyraUI {

using namespace AppRowMetrics;

bool opensApp(const HalcyraKit::HalcyraAppInfo& app)
{
    return app.released && app.bundleId && app.platforms.contains(QStringLiteral("Mac"), Qt::CaseSensitive);
}

// Starts from the platforms and adds at most one status item, then drops empty entries before
// joining. Example: for platforms Mac and iPhone on a released app with a last use, the result is
// "Mac · iPhone · Used " followed by the relative date; a released app never used gets just "Mac ·
// iPhone".
QString appDetailLine(const HalcyraKit::HalcyraAppInfo& app, const QDateTime& now, const QLocale& locale)
{
    QStringList items { app.platforms };
    if (!app.released)
        items.append(QCoreApplication::translate("HalcyraAppsView", "Coming soon"));
    else if (app.lastUsedAt)
        items.append(
            QCoreApplication::translate("HalcyraAppsView", "Used ") + relativeDateText(*app.lastUsedAt, now, locale));
    items.removeAll(QString());
    return items.join(QStringLiteral(" \u00B7 "));
}

bool isAccessibilityTextSize(const QWidget* widget)
{
    // Example: a default of 13 px and a body of 20 px gives 20 ≥ 19.5, so it counts; a body of 19
    // px does not. A base of 0 or less never counts.
    const int base = QFontInfo(QApplication::font()).pixelSize();
    const int body = QFontInfo(widget->font()).pixelSize();
    return base > 0 && body >= base * accessibilityTextScale;
}

// Each child is parented to the row, which owns it. Side by side, the summary is capped at
// summaryLines (2) lines; stacked passes none, so AppText leaves it uncapped.
AppRow::AppRow(const HalcyraKit::HalcyraAppInfo& app, const QDateTime& now, bool stacked, QWidget* parent)
    : QAbstractButton(parent)
    , m_app(app)
    , m_stacked(stacked)
    , m_icon(new HalcyraAppIcon(app.id, app.name, iconSide, this))
    , m_text(new AppText(
          app.name, app.summary, appDetailLine(app, now), stacked ? std::nullopt : std::optional(summaryLines), this))
    , m_destination(new Destination(app.id, opensApp(app), this))
{
    setObjectName(QStringLiteral("halcyra.apps.app.") + app.id);
    setAccessibleName(app.name);
    setAccessibleDescription(opensApp(app)
            ? QCoreApplication::translate("HalcyraAppsView", "Opens the app, or its website when it isn’t installed")
            : QCoreApplication::translate("HalcyraAppsView", "Opens the app’s website"));
    setCursor(Qt::PointingHandCursor);
    // Buttons keep a fixed height by default; a row is as tall as its wrapped texts need.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The whole row takes the click, texts and icon included.
    for (QWidget* child :
        { static_cast<QWidget*>(m_icon), static_cast<QWidget*>(m_text), static_cast<QWidget*>(m_destination) })
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Expanding lets the texts take all the width left between the icon and the destination.
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    if (stacked) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(stackedSpacing);
        // The icon sits at the left, the stretch pushes the destination to the right, and the
        // texts run full width underneath.
        auto* top = new QHBoxLayout;
        top->setContentsMargins(0, 0, 0, 0);
        top->addWidget(m_icon);
        top->addStretch(1);
        top->addWidget(m_destination);
        column->addLayout(top);
        column->addWidget(m_text);
    } else {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(spacing);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
        // Without an alignment of its own, so the layout asks the wrapped texts for their height.
        row->addWidget(m_text, 1);
        row->addWidget(m_destination, 0, Qt::AlignVCenter);
    }
    connect(this, &QAbstractButton::clicked, this, [this] { open(); });
}

QSize AppRow::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

// A narrower width wraps the texts onto more lines, so this returns a larger height; the layout's
// margins, here zero, are included.
int AppRow::heightForWidth(int width) const
{
    return layout() ? layout()->totalHeightForWidth(width) : QAbstractButton::heightForWidth(width);
}

void AppRow::paintEvent(QPaintEvent*)
{
    // A plain button: only a faint highlight while pressed.
    if (!isDown())
        return;
    QPainter painter(this);
    QColor pressed = palette().color(QPalette::WindowText);
    // Window text at 6% opacity, so black text gives a faint grey wash over the whole row.
    pressed.setAlphaF(0.06);
    painter.fillRect(rect(), pressed);
}

QCoro::Task<> AppRow::open()
{
    HalcyraKit::Halcyra* halcyra = HalcyraEnvironment::halcyra(this);
    if (!halcyra)
        co_return;
    // The row may go away while the app opens: nothing of it is used after this call.
    QCoro::Task<bool> opening = halcyra->open(m_app);
    co_await opening;
}

} // namespace HalcyraUI
