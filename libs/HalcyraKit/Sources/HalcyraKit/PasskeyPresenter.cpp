/*
 * Chooses the window a passkey prompt sits on, preferring the focused window over the first
 * visible one listed.
 */
#include "PasskeyPresenter.h"

#include "PasskeyErrors.h"

namespace HalcyraKit {

QObject* passkeyAnchor(const PasskeyPresenter& presenter)
{
    if (QObject* active = presenter.activeWindow())
        return active;
    for (const auto& window : presenter.windows()) {
        if (window.visible && window.window)
            return window.window;
    }
    throw PasskeyErrors::noWindow();
}

} // namespace HalcyraKit
