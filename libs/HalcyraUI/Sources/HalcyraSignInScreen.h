#pragma once

#include <functional>

class QWidget;

namespace HalcyraUI {

// The sign-in form as the account screens and the settings pane show it (prompt: the account
// itself). Until the form is part of this module, a host hands in how to make it.
using SignInScreenFactory = std::function<QWidget*(QWidget* parent)>;
void setSignInScreenFactory(SignInScreenFactory factory);
QWidget* makeSignInScreen(QWidget* parent);

} // namespace HalcyraUI
