#pragma once

#include <QString>
#include <QStringView>

namespace Platform {

// Character counts the user sees: grapheme clusters, so an emoji with its modifiers or a
// letter with combining accents counts once, and a cut never splits one.

// The number of user-perceived characters in the text.
int graphemeCount(const QString& text);

// The text cut to at most `limit` user-perceived characters; the whole text when it is shorter.
QString graphemePrefix(const QString& text, int limit);

// The number of bytes the text takes in UTF-8, as QString::toUtf8 writes it (an unpaired
// surrogate becomes "?"), counted without converting.
qsizetype utf8Length(QStringView text);

// The longest prefix of whole user-perceived characters that fits in `limit` UTF-8 bytes: a
// character that would straddle the limit is dropped entirely rather than cut into invalid
// bytes. The whole text when it already fits; empty when `limit` is 0 or less.
QString truncatedToUtf8Bytes(const QString& text, qsizetype limit);

} // namespace Platform
