#pragma once

#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace HalcyraKit {
class Halcyra;
}

namespace HalcyraUI {

// How the host of an account screen closes it, and whether it is showing it at all (a screen
// that was never presented has nothing to close).
struct HalcyraDismiss {
    std::function<void()> action;
    std::function<bool()> isPresented;

    // Runs the action only while the host says the screen is presented.
    void operator()() const;
    bool presented() const { return isPresented && isPresented(); }
};

// Values a host hands down to the account screens it shows. A host sets them on the widget that
// holds the screens; every descendant reads them through its chain of parents, and the nearest
// widget that set a value wins, each value on its own. Unset values read as the defaults: no
// account object, both flags false, no dismiss action.
namespace HalcyraEnvironment {

void setHalcyra(QWidget* host, HalcyraKit::Halcyra* halcyra);
HalcyraKit::Halcyra* halcyra(const QWidget* widget);

// An account screen may close its presentation once its operation (sign-in, sign-out,
// deletion) has ended.
void setDismissesWhenDone(QWidget* host, bool value);
bool dismissesWhenDone(const QWidget* widget);

// The account screens sit in the settings pane, where they carry no title of their own.
void setIsSettingsPane(QWidget* host, bool value);
bool isSettingsPane(const QWidget* widget);

void setDismiss(QWidget* host, HalcyraDismiss dismiss);
std::optional<HalcyraDismiss> dismiss(const QWidget* widget);

} // namespace HalcyraEnvironment

} // namespace HalcyraUI
