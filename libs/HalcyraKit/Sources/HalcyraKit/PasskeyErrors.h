#pragma once

#include "HalcyraError.h"

// The failures of a passkey ceremony that the user sees. All have the code "passkey"; each text
// is translated once, with its English wording as the key.
namespace HalcyraKit::PasskeyErrors {

// Signing in: the security key gave no usable assertion.
const HalcyraError& notUsed();
// Adding a passkey: the security key made no usable credential.
const HalcyraError& notSaved();
// No window of the application is open for the prompt to sit on.
const HalcyraError& noWindow();
// No security key is connected.
const HalcyraError& noSecurityKey();

} // namespace HalcyraKit::PasskeyErrors
