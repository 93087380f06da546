#pragma once

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace HalcyraKit {

enum class PasskeyCeremony { signIn, registration };

// The prompt on screen while a security key waits for a touch. Destroying it closes the prompt.
class PasskeyPrompt {
public:
    virtual ~PasskeyPrompt() = default;
};

// The on-screen side of a passkey ceremony, used on the GUI thread: the application's windows,
// from which the prompt's window is chosen, and the window-modal prompt itself. Windows are
// plain QObjects here so that this layer needs no widgets; a presenter only ever gets back the
// windows it listed.
class PasskeyPresenter {
public:
    struct Window {
        QObject* window = nullptr;
        bool visible = false;
    };

    virtual ~PasskeyPresenter() = default;

    // The window that has the focus, or null.
    virtual QObject* activeWindow() const = 0;
    // The application's top-level windows, in the order they were created.
    virtual QList<Window> windows() const = 0;
    // Shows the prompt for `ceremony`, modal on `anchor`. `cancel` runs once, on the GUI thread,
    // when the user cancels the prompt in any way; it is not run when the prompt is destroyed.
    virtual std::unique_ptr<PasskeyPrompt> showPrompt(
        QObject* anchor, PasskeyCeremony ceremony, std::function<void()> cancel)
        = 0;
};

// The window the prompt sits on: the active window, else the first visible window in list
// order. Throws the "passkey" error asking the user to open the app's window when there is
// neither.
QObject* passkeyAnchor(const PasskeyPresenter& presenter);

} // namespace HalcyraKit
