#pragma once

class QWidget;

namespace HalcyraUI {

// The sign-in form as the account screens and the settings pane show it (no prompt line), for
// the account object of the host's values; an empty widget where the host set none.
QWidget* makeSignInScreen(QWidget* parent);

} // namespace HalcyraUI
