#pragma once

#include "HalcyraSheet.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace HalcyraUI {

namespace HalcyraScreenMetrics {
// The width text stays readable at, at the default text size; it grows and shrinks with it.
inline constexpr double readableWidth = 560;
// A computed margin this small or smaller leaves the default margins in place.
inline constexpr double smallestMargin = 20;
} // namespace HalcyraScreenMetrics

// The frame every account screen shares: its title (none in the settings pane) and, on a wide
// window or pane, side margins that keep its content at a readable width. It follows the
// content's size, font and place in the widget tree, and reads the account object and the
// settings-pane flag from the values the host set (HalcyraEnvironment).
class HalcyraScreenChrome final : public QObject {
    Q_OBJECT

public:
    HalcyraScreenChrome(QWidget* content, HalcyraSheet sheet);

    HalcyraSheet sheet() const { return m_sheet; }
    void setSheet(HalcyraSheet sheet);
    // The title the screen carries; none in the settings pane.
    std::optional<QString> title() const;
    // The readable width at the content's current font.
    double readable() const;
    // The side margin in use: the readable margin or the default one.
    int horizontalMargin() const;
    // The last width seen; 0 until the content has been laid out.
    double measuredWidth() const { return m_width; }

    // The margin each side that centres `readable` in `width`, when it is larger than the
    // smallest margin worth applying; none otherwise (narrow, zero or negative widths).
    static std::optional<int> readableMargin(double width, double readable);

    // Takes the host's values anew; the chrome does so by itself when it is shown or moved.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    QPointer<QWidget> m_content;
    HalcyraSheet m_sheet;
    double m_width = 0;
    QMargins m_defaultMargins;
};

// Gives `content` the chrome of `sheet`. The chrome is a child of the content; applying it
// again only changes the sheet, so the default margins stay the ones the content had first.
HalcyraScreenChrome* halcyraScreen(QWidget* content, HalcyraSheet sheet);

} // namespace HalcyraUI

namespace HalcyraUI {

// One account screen on its own, without a close button: the sign-in form, the account view or
// the apps view. Screens inside it may close their presentation when their operation is done.
// The account object is the one of the host's values when the screen is made.
class HalcyraScreen final : public QWidget {
    Q_OBJECT

public:
    HalcyraScreen(HalcyraSheet screen, QWidget* parent);

    HalcyraSheet screen() const { return m_screen; }
    QWidget* view() const { return m_view; }

private:
    HalcyraSheet m_screen;
    QWidget* m_view;
};

} // namespace HalcyraUI
