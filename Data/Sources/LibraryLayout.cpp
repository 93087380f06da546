/*
 * Turns record ids and dates into the library's file paths, and sorts the names it meets on disk
 * back into ids. A main record file is the canonical UUID text plus ".json". A folder scan files
 * each ".json" entry under one id, either as that record's main file or as one of its copies. The
 * three copy forms it knows are a second spelling of the UUID, a ".sync-conflict-" name and a UUID
 * followed by a space.
 */
#include "LibraryLayout.h"

#include "UuidText.h"

#include <QDir>
#include <QDirIterator>

namespace corvia {

QString LibraryLayout::mainFile(const QString& folder, const QUuid& id)
{
    return folder + QLatin1Char('/') + Platform::uuidText(id) + QStringLiteral(".json");
}

QString LibraryLayout::damagedSettings(const QDateTime& date, int number) const
{
    const QString when = date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    QString name = QStringLiteral("Settings (damaged ") + when;
    // A number of 1 or less adds nothing, so the first damaged copy has no number; 3 gives "…ss
    // 3).json".
    if (number > 1)
        name += QLatin1Char(' ') + QString::number(number);
    return url + QLatin1Char('/') + name + QStringLiteral(").json");
}

std::optional<QUuid> LibraryLayout::uuid(QStringView text)
{
    // 36 is 32 hex digits plus hyphens at 8, 13, 18 and 23; braced or unhyphenated forms are
    // refused here, before Platform::uuidFromText sees them.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphen ? c != u'-' : !hex)
            return std::nullopt;
    }
    return Platform::uuidFromText(text.toString());
}

bool LibraryLayout::isAssetName(const QString& name)
{
    // The extension test is case-sensitive, so a name ending in ".PNG" is not an asset; chopped(4)
    // drops ".png" before the UUID check.
    return name.endsWith(QStringLiteral(".png")) && uuid(QStringView(name).chopped(4)).has_value();
}

std::optional<QStringView> LibraryLayout::syncConflictOwner(QStringView copyStem)
{
    // ".sync-conflict-" 8 digits "-" 6 digits "-" 7 letters or digits.
    static constexpr QLatin1StringView mark(".sync-conflict-");
    constexpr qsizetype dateLength = 8;
    constexpr qsizetype timeLength = 6;
    constexpr qsizetype deviceLength = 7;
    // 15 + 8 + 1 + 6 + 1 + 7 = 38; the stem must be longer than that, so the owner left in front
    // is never empty.
    constexpr qsizetype suffixLength = mark.size() + dateLength + 1 + timeLength + 1 + deviceLength;
    if (copyStem.size() <= suffixLength)
        return std::nullopt;
    const QStringView owner = copyStem.chopped(suffixLength);
    const QStringView suffix = copyStem.last(suffixLength);
    if (!suffix.startsWith(mark))
        return std::nullopt;
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    // Only digits and upper-case letters pass; a lower-case device letter rejects the name.
    const auto isDeviceCharacter = [&](QChar c) { return isDigit(c) || (c >= u'A' && c <= u'Z'); };
    qsizetype at = mark.size();
    // run and hyphen both advance the shared `at`, so the checks below must run left to right and
    // stop at the first failure.
    const auto run = [&](qsizetype length, auto accepts) {
        for (qsizetype end = at + length; at < end; ++at)
            if (!accepts(suffix[at]))
                return false;
        return true;
    };
    const auto hyphen = [&] { return suffix[at++] == u'-'; };
    if (!run(dateLength, isDigit) || !hyphen() || !run(timeLength, isDigit) || !hyphen()
        || !run(deviceLength, isDeviceCharacter))
        return std::nullopt;
    return owner;
}

QStringList LibraryLayout::settingsConflictCopies() const
{
    QStringList copies;
    QDirIterator it(url, { QStringLiteral("Settings.sync-conflict-*.json") }, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        // chopped(5) drops ".json"; the wildcard alone would accept a broken suffix, so the owner
        // must be exactly "Settings".
        if (syncConflictOwner(QStringView(name).chopped(5)) == QStringView(u"Settings"))
            copies.append(path);
    }
    return copies;
}

LibraryLayout::RecordFiles LibraryLayout::records(const QString& folder)
{
    RecordFiles result;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        // The last dot decides, so "a.b.json" has the stem "a.b"; the extension test is
        // case-sensitive.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0 || QStringView(name).mid(dot + 1) != QLatin1String("json"))
            continue;
        const QStringView stem = QStringView(name).left(dot);
        if (const auto id = uuid(stem)) {
            // This file system tells letter cases apart, so a record can have two main files
            // that differ only in the case of their digits: one written by another tool in
            // lower case, and the upper-case one our saves write. Only one can be the main
            // file; the others are merged like copies (the newest wins) and then removed, so
            // an old edit cannot come back by listing order.
            const bool canonical = stem == Platform::uuidText(*id);
            const auto existing = result.files.find(*id);
            if (existing == result.files.end()) {
                result.files[*id] = path;
            } else if (canonical) {
                result.copies[*id].append(existing->second);
                existing->second = path;
            } else {
                result.copies[*id].append(path);
            }
            continue;
        }
        // Not a UUID stem: a ".sync-conflict-" name whose owner is a UUID is a copy of that
        // record.
        const auto owner = syncConflictOwner(stem);
        if (const auto id = owner ? uuid(*owner) : std::nullopt) {
            result.copies[*id].append(path);
            continue;
        }
        // Last form: a stem whose text before its first space is a UUID, such as the UUID followed
        // by " 2".
        const qsizetype space = stem.indexOf(QLatin1Char(' '));
        if (space < 0)
            continue;
        if (const auto id = uuid(stem.left(space)))
            result.copies[*id].append(path);
    }
    return result;
}

} // namespace corvia
