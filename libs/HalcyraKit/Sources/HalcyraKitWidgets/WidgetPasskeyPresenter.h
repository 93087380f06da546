#pragma once

#include "PasskeyPresenter.h"

namespace HalcyraKit {

// The application's own windows and prompt for passkey ceremonies: the windows are its
// top-level widgets (menus and tool tips aside), the prompt a PasskeyPromptDialog.
class WidgetPasskeyPresenter final : public PasskeyPresenter {
public:
    QObject* activeWindow() const override;
    QList<Window> windows() const override;
    // `anchor` must be one of the widgets this presenter listed.
    std::unique_ptr<PasskeyPrompt> showPrompt(
        QObject* anchor, PasskeyCeremony ceremony, std::function<void()> cancel) override;
};

} // namespace HalcyraKit
