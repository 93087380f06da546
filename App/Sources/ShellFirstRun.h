#pragma once

#include <QProcessEnvironment>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace corvia {

// The account service's first-run flow as the scenes use it: whether it shows at this launch
// (in place of the library window) and its window.
class ShellFirstRun {
public:
    virtual ~ShellFirstRun() = default;

    // Whether the flow is to be shown at this launch; decided once, on the first call.
    virtual bool isPending() = 0;

    // The first-run window (identified "halcyra.firstRun"), without menu commands.
    // `launchStart` is applied to it so that the library starts loading while it shows; when
    // the flow finishes the window marks it as shown, calls `finished` (which opens the library
    // window) and closes itself.
    virtual QWidget* makeWindow(
        QObject* account, const std::function<void(QWidget*)>& launchStart, std::function<void()> finished)
        = 0;
};

// The presentation for the app identifier "corvia", with its record in the standard user
// defaults and the process environment. Until the flow is wired in it is never pending.
std::unique_ptr<ShellFirstRun> makeFirstRun(const QProcessEnvironment& environment);

} // namespace corvia
