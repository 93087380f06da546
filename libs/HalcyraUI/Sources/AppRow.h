#pragma once

#include "HalcyraAppInfo.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLocale>

#include <QCoro/QCoroTask>

namespace HalcyraUI {

class AppText;
class Destination;
class HalcyraAppIcon;

namespace AppRowMetrics {
inline constexpr double iconSide = 44;
inline constexpr int spacing = 12;
inline constexpr int stackedSpacing = 8;
inline constexpr int summaryLines = 2;
// Text this much larger than the application's default counts as an accessibility size, at
// which rows stack their texts under the icon.
inline constexpr double accessibilityTextScale = 1.5;
} // namespace AppRowMetrics

// Whether tapping `app` opens the installed app rather than its website: a released app with a
// bundle identifier that runs on this computer ("Mac" in its platforms, letter case as written).
bool opensApp(const HalcyraKit::HalcyraAppInfo& app);

// The line under an app's summary: its platforms, then "Used " and how long ago for a released
// app the account has used, or "Coming soon" for one not yet released; the items that have
// text, joined by " · ".
QString appDetailLine(const HalcyraKit::HalcyraAppInfo& app, const QDateTime& now, const QLocale& locale = QLocale());

// Whether `widget`'s text is at an accessibility size: its body text at least one and a half
// times the application's default.
bool isAccessibilityTextSize(const QWidget* widget);

// One app of the apps list as a plain button: icon, texts and the destination symbol side by
// side, or at accessibility text sizes the icon and symbol above texts that are never cut.
// Tapping asks the account object found in the host's values to open the app.
class AppRow final : public QAbstractButton {
    Q_OBJECT

public:
    AppRow(const HalcyraKit::HalcyraAppInfo& app, const QDateTime& now, bool stacked, QWidget* parent = nullptr);

    const HalcyraKit::HalcyraAppInfo& app() const { return m_app; }
    bool isStacked() const { return m_stacked; }
    AppText* text() const { return m_text; }
    Destination* destination() const { return m_destination; }
    HalcyraAppIcon* icon() const { return m_icon; }

    QSize sizeHint() const override;
    // Wrapped texts grow taller as the row gets narrower.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> open();

    HalcyraKit::HalcyraAppInfo m_app;
    bool m_stacked;
    HalcyraAppIcon* m_icon;
    AppText* m_text;
    Destination* m_destination;
};

} // namespace HalcyraUI
