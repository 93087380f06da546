#pragma once

#include <QString>

namespace Platform {

// Character counts the user sees: grapheme clusters, so an emoji with its modifiers or a
// letter with combining accents counts once, and a cut never splits one.

// The number of user-perceived characters in the text.
int graphemeCount(const QString& text);

// The text cut to at most `limit` user-perceived characters; the whole text when it is shorter.
QString graphemePrefix(const QString& text, int limit);

} // namespace Platform
