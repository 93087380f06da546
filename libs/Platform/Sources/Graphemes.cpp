#include "Graphemes.h"

#include <QTextBoundaryFinder>

namespace Platform {

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString graphemePrefix(const QString& text, int limit)
{
    if (limit <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == limit)
            return text.left(finder.position());
    }
    return text;
}

qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80)
            bytes += 1;
        else if (unit < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else if (QChar::isSurrogate(unit))
            bytes += 1; // the encoder writes an unpaired surrogate as "?"
        else
            bytes += 3;
    }
    return bytes;
}

QString truncatedToUtf8Bytes(const QString& text, qsizetype limit)
{
    if (limit <= 0)
        return {};
    if (utf8Length(text) <= limit)
        return text;
    // Walk forward over whole clusters and keep the last boundary that still fits; a cluster's
    // bytes are counted once, so the walk is linear in the text's length.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    qsizetype bytes = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        bytes += utf8Length(QStringView(text).sliced(start, end - start));
        if (bytes > limit)
            break;
        start = end;
    }
    return text.left(start);
}

} // namespace Platform
