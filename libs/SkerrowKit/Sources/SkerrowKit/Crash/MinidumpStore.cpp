/*
 * Parses minidump config files and lists a minidump directory. A config is a run of records: a key
 * line, a decimal length line, that many bytes of value, then a line feed. `list` keys the configs
 * by their minidump ID and pairs each ".dmp" file with its config by file name. It dates each dump
 * from the config's crash time, else from the file's modification time, else from `now`, and sorts
 * the dumps newest first. Configs matched to no dump are kept as strays.
 */
#include "MinidumpStore.h"

#include "DiagnosticsFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace SkerrowKit {

namespace {

// A config file holds a handful of short records; anything larger is not one of ours.
constexpr qint64 maximumConfigBytes = 1024 * 1024;

// A length line: an optional sign and decimal digits only, within range and not negative.
std::optional<qsizetype> lengthOf(QByteArrayView line)
{
    if (line.isEmpty())
        return std::nullopt;
    const char* first = line.data();
    const char* last = first + line.size();
    if (*first == '+')
        ++first;
    // Accepts at most one leading '+'; from_chars itself takes an optional '-', which the negative
    // check then rejects.
    if (first == last || *first == '+')
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // `end != last` rejects anything after the digits, such as a space or carriage return.
    if (error != std::errc() || end != last || value < 0)
        return std::nullopt;
    return qsizetype(value);
}

} // namespace

std::map<QString, QString> MinidumpConfig::parse(const QByteArray& data)
{
    std::map<QString, QString> result;
    const qsizetype size = data.size();
    qsizetype at = 0;
    while (at < size) {
        const qsizetype keyEnd = data.indexOf('\n', at);
        // A missing line feed or an empty key line ends parsing; records read so far are kept.
        if (keyEnd < 0 || keyEnd == at)
            break;
        const qsizetype lengthStart = keyEnd + 1;
        qsizetype lengthEnd = data.indexOf('\n', lengthStart);
        // A length line with no line feed reaches the end, so the value start lands past `size`
        // and parsing stops below.
        if (lengthEnd < 0)
            lengthEnd = size;
        const std::optional<qsizetype> length
            = lengthOf(QByteArrayView(data.constData() + lengthStart, lengthEnd - lengthStart));
        if (!length)
            break;
        // Without a line feed after the length the value would start past the end.
        const qsizetype valueStart = lengthEnd + 1;
        if (valueStart > size || *length > size - valueStart)
            break;
        // A repeated key keeps the later value.
        result[QString::fromUtf8(data.constData() + at, keyEnd - at)]
            = QString::fromUtf8(data.constData() + valueStart, *length);
        const qsizetype after = valueStart + *length;
        // "id\n3\nabc\n" stores id=abc, then stops because `after + 1` equals the size of 9.
        // Parsing also stops when the byte after the value is not a line feed.
        if (after + 1 >= size || data[after] != '\n')
            break;
        at = after + 1;
    }
    return result;
}

QStringList MinidumpStore::Listing::files() const
{
    QStringList result;
    // Each dump is followed by its config, if any, then come all strays.
    for (const CrashDump& dump : dumps) {
        result.append(dump.url);
        if (dump.configURL)
            result.append(*dump.configURL);
    }
    result.append(strayConfigs);
    return result;
}

MinidumpStore::Listing MinidumpStore::list(const QString& directory, const QDateTime& now)
{
    Listing listing;
    const QDir dir(directory);
    // A missing directory gives an empty listing.
    if (!dir.exists())
        return listing;
    const QStringList names
        = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);

    struct Filed {
        QString url;
        std::map<QString, QString> values;
    };
    std::map<QString, Filed> configs;
    QStringList orphans;
    for (const QString& name : names) {
        if (!name.startsWith(QLatin1String(MinidumpConfig::configPrefix)))
            continue;
        const QString url = dir.filePath(name);
        std::map<QString, QString> values;
        // An unreadable or oversized config parses to no values and so becomes an orphan.
        if (const std::optional<QByteArray> data = DiagnosticsFiles::readBounded(url, maximumConfigBytes))
            values = MinidumpConfig::parse(*data);
        const auto id = values.find(QLatin1String(MinidumpConfig::minidumpID));
        if (id != values.end() && !id->second.isEmpty()) {
            const QString key = id->second;
            // A later file name with the same ID replaces the earlier entry.
            configs[key] = Filed { url, std::move(values) };
        } else {
            orphans.append(url);
        }
    }

    for (const QString& name : names) {
        if (!name.endsWith(QLatin1String(".dmp")))
            continue;
        CrashDump dump;
        dump.url = dir.filePath(name);
        dump.minidumpID = name.chopped(4);
        // A file that vanished after listing gives a size of 0; a negative size is clamped to 0.
        const QFileInfo info(dump.url);
        dump.byteCount = info.exists() ? std::max<qint64>(info.size(), 0) : 0;
        std::map<QString, QString> values;
        if (const auto filed = configs.find(dump.minidumpID); filed != configs.end()) {
            dump.configURL = filed->second.url;
            values = std::move(filed->second.values);
            // Removes matched configs, so whatever remains afterwards is a stray.
            configs.erase(filed);
        }
        const auto value = [&](const char* key) {
            const auto found = values.find(QLatin1String(key));
            return found == values.end() ? std::optional<QString>() : std::optional<QString>(found->second);
        };
        std::optional<QDateTime> crashedAt;
        if (const std::optional<QString> seconds = value(MinidumpConfig::crashTime)) {
            bool ok = false;
            const double parsed = seconds->toDouble(&ok);
            // Crash time is decimal seconds since the epoch. The 1e14 bound keeps the
            // milliseconds, at most 1e17, well within qint64.
            if (ok && std::isfinite(parsed) && std::abs(parsed) < 1e14) {
                const QDateTime date
                    = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(parsed * 1000)), QTimeZone::utc());
                if (date.isValid())
                    crashedAt = date;
            }
        }
        if (!crashedAt && info.exists() && info.lastModified().isValid())
            crashedAt = info.lastModified().toUTC();
        dump.crashedAt = crashedAt.value_or(now);
        // Only the type "exception" sets the kind and the exception name and reason; any other
        // type keeps the default kind.
        if (value(MinidumpConfig::type) == QStringLiteral("exception")) {
            dump.kind = CrashDump::Kind::exception;
            dump.exceptionName = value(MinidumpConfig::exceptionName).value_or(QString());
            dump.exceptionReason = value(MinidumpConfig::exceptionReason).value_or(QString());
        }
        listing.dumps.push_back(std::move(dump));
    }
    // Newest first; equal times fall back to the ID in descending order.
    std::stable_sort(listing.dumps.begin(), listing.dumps.end(), [](const CrashDump& a, const CrashDump& b) {
        if (a.crashedAt != b.crashedAt)
            return a.crashedAt > b.crashedAt;
        return a.minidumpID > b.minidumpID;
    });

    QStringList strays;
    for (const auto& [id, filed] : configs)
        strays.append(filed.url);
    std::sort(strays.begin(), strays.end());
    // Strays with an ID come first, sorted by path, then orphans in file-name order.
    listing.strayConfigs = strays + orphans;
    return listing;
}

} // namespace SkerrowKit
