#pragma once

#include <QString>

namespace HalcyraUI::HalcyraText {

// The sentence under the code field, with `address` made to wrap only at its natural seams.
QString codeSent(const QString& address);

// `text` (an e-mail address) with an invisible control before every user-perceived character
// but the first: a break opportunity (U+200B) after "@" and before ".", "+", "-" or "_", and a
// word joiner (U+2060) everywhere else, so a long address breaks where a reader expects it to
// and nowhere inside a name. Emoji sequences and accented letters are never split.
QString wrappingAsWritten(const QString& text);

QString firstRunPrompt();

// The prompt of the sign-in form when a feature asked for the account; `featureName` is the
// feature's display name.
QString featurePrompt(const QString& featureName);

} // namespace HalcyraUI::HalcyraText
