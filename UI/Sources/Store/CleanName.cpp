#include "CleanName.h"

#include <QTextBoundaryFinder>

namespace corvia {

namespace {

constexpr int maximumNameLength = 80;

} // namespace

QString cleanName(const QString& name, const QString& fallback)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    int characters = 0;
    while (finder.toNextBoundary() != -1) {
        if (++characters == maximumNameLength)
            return trimmed.left(finder.position());
    }
    return trimmed;
}

} // namespace corvia
