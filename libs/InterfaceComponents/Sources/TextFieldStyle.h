#pragma once

class QLineEdit;

namespace InterfaceComponents {

// Gives the field a bordered, rounded-rectangle frame with an accent ring while it has focus,
// the look of the sign-in forms' e-mail fields.
void roundedRectangleTextField(QLineEdit* field);

} // namespace InterfaceComponents
