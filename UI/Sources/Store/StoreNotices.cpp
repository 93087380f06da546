/*
 * Builds the summary texts shown after imports and batch edits, and the text for a failure without
 * one. Each picks singular or plural wording from its counts.
 */
#include "StoreNotices.h"

#include "PhotoError.h"

namespace corvia {

std::optional<QString> importNotice(int imported, const QStringList& unreadable, int needingCutout)
{
    QStringList sentences;
    if (!unreadable.isEmpty()) {
        const qsizetype failed = unreadable.size();
        // Only the first three names are listed. For example, five unreadable files give "a, b, c
        // and 2 more" and "5 files".
        QString list = unreadable.mid(0, 3).join(QStringLiteral(", "));
        if (failed > 3)
            list += QStringLiteral(" and %1 more").arg(failed - 3);
        // With one photo imported and one file failed, this reads "Imported 1 photo. One file
        // could not be opened (x.jpg)." Without unreadable files there is no import sentence at
        // all.
        sentences.append(QStringLiteral("Imported %1 %2. %3 could not be opened (%4).")
                             .arg(imported)
                             .arg(imported == 1 ? QStringLiteral("photo") : QStringLiteral("photos"))
                             .arg(failed == 1 ? QStringLiteral("One file") : QStringLiteral("%1 files").arg(failed))
                             .arg(list));
    }
    // The count picks both the subject and the pronoun. A count of 1 gives "One photo needs … It
    // is marked", and 3 gives "3 photos need … They are marked".
    if (needingCutout > 0) {
        sentences.append(
            QStringLiteral("%1 its background removed by hand before the template applies. %2 marked in the library.")
                .arg(needingCutout == 1 ? QStringLiteral("One photo needs")
                                        : QStringLiteral("%1 photos need").arg(needingCutout))
                .arg(needingCutout == 1 ? QStringLiteral("It is") : QStringLiteral("They are")));
    }
    // An import with nothing to report gives no notice rather than an empty string.
    if (sentences.isEmpty())
        return std::nullopt;
    return sentences.join(QLatin1Char(' '));
}

QString batchNotice(int edited, int failed)
{
    // Zero or negative failures count as full success. Otherwise the total is edited plus failed,
    // so 4 and 1 give "Updated 4 of 5 photos".
    if (failed < 1)
        return QStringLiteral("Updated %1 photos. Open each photo to review its edges and placement.").arg(edited);
    return QStringLiteral("Updated %1 of %2 photos. %3 attention, marked in the library. Open %4 to refine the edges "
                          "by hand.")
        .arg(edited)
        .arg(edited + failed)
        .arg(failed == 1 ? QStringLiteral("One photo needs") : QStringLiteral("%1 photos need").arg(failed))
        .arg(failed == 1 ? QStringLiteral("it") : QStringLiteral("each"));
}

QString batchFailure(int count)
{
    // A single failure reuses the no-subject error's own description instead of the plural
    // wording.
    if (count == 1)
        return PhotoError::noSubject().errorDescription();
    return QStringLiteral("A clear subject could not be found in any of these %1 photos. Try photos with more "
                          "separation from their backgrounds, or refine the edges by hand.")
        .arg(count);
}

QString unknownFailure()
{
    return QStringLiteral("The operation couldn’t be completed.");
}

} // namespace corvia
