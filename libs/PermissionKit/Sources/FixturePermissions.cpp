/*
 * Parses the fixture script into entries and plays them back as a permissions provider. parse
 * splits the script at commas, trims horizontal space, splits each item once at '=' and its state
 * at '>', and throws a ParseError at the first bad item. The provider answers state from the
 * entries, and turns a pending answer into the state on a request or a settings visit. It appends
 * every request, settings visit and relaunch to the logs that the test bridge reads.
 */
#include "FixturePermissions.h"

#include "RelaunchResume.h"

#include <QDateTime>
#include <QStringList>

namespace PermissionKit {

namespace {

// Blanks, tabs and the other space separators; line breaks are not horizontal space.
bool isHorizontalSpace(QChar character)
{
    // The tab is named on its own because it is not in the Separator_Space category. Line breaks
    // stay in the item and make its service or state fail to match.
    return character == QLatin1Char('\t') || character.category() == QChar::Separator_Space;
}

QString trimmedHorizontally(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // " \tcamera=granted  " becomes "camera=granted"; inner spaces are kept.
    while (start < end && isHorizontalSpace(text[start]))
        ++start;
    while (end > start && isHorizontalSpace(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Splits at the first separator that ends a non-empty part, leaving out empty parts: "=a=b"
// gives "a" and "b", "a==b" gives "a" and "=b", "a=" and "=a" give one part.
QStringList splitAtFirst(const QString& text, QChar separator)
{
    QStringList parts;
    qsizetype start = 0;
    // Tracing "=a=b": the '=' at index 0 ends an empty part and only moves start to 1; the '=' at
    // index 2 appends "a", moves start to 3 and stops.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != separator)
            continue;
        const bool appended = i > start;
        if (appended)
            parts << text.mid(start, i - start);
        start = i + 1;
        if (appended)
            break;
    }
    // The rest from start is kept whole, further separators included, so "a=b=c" gives "a" and
    // "b=c", which then fails as a state.
    if (start < text.size())
        parts << text.mid(start);
    return parts;
}

QString serviceList()
{
    QStringList names;
    for (auto permission : allCases<SystemPermission>())
        names << toString(permission);
    return names.join(QStringLiteral(", "));
}

} // namespace

FixturePermissions::ParseError::ParseError(QString description)
    : m_description(std::move(description))
    , m_utf8(m_description.toUtf8())
{
}

FixturePermissions::Entries FixturePermissions::parse(const QString& script)
{
    Entries entries;
    // Empty items from ",," or a trailing comma are skipped, and an item of only spaces is skipped
    // after trimming.
    for (const QString& piece : script.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString item = trimmedHorizontally(piece);
        if (item.isEmpty())
            continue;
        const QStringList parts = splitAtFirst(item, QLatin1Char('='));
        // "camera" without '=' gives one part and is rejected here.
        if (parts.size() != 2)
            throw ParseError(item + QStringLiteral(" is not <service>=<state>[><answer>]"));
        const QString& servicePart = parts[0];
        const QString& statePart = parts[1];
        const auto service = fromString<SystemPermission>(servicePart);
        if (!service)
            throw ParseError(servicePart + QStringLiteral(" is not a service; use one of ") + serviceList());
        const QStringList pieces = statePart.split(QLatin1Char('>'));
        // A state part with two or more '>' such as "a>b>c" is rejected without parsing any piece.
        const auto state = pieces.size() <= 2 ? fromString<PermissionState>(pieces[0]) : std::nullopt;
        if (!state)
            throw ParseError(statePart + QStringLiteral(" is not <state>[><answer>] for ") + servicePart);
        std::optional<PermissionState> answer;
        if (pieces.size() == 2) {
            answer = fromString<PermissionState>(pieces[1]);
            if (!answer)
                throw ParseError(
                    pieces[1] + QStringLiteral(" is not a state for ") + servicePart + QStringLiteral("'s answer"));
        }
        // A service named twice is an error rather than a silent override.
        if (entries.contains(*service))
            throw ParseError(servicePart + QStringLiteral(" is named twice"));
        entries.emplace(*service, Entry { *state, answer });
    }
    return entries;
}

FixturePermissions::FixturePermissions(Entries entries, std::optional<QString> suiteName)
    : m_entries(std::move(entries))
    , m_suiteName(std::move(suiteName))
{
}

FixturePermissions::FixturePermissions(
    const std::map<SystemPermission, PermissionState>& states, std::optional<QString> suiteName)
    : m_suiteName(std::move(suiteName))
{
    for (const auto& [permission, state] : states)
        m_entries.emplace(permission, Entry { state, std::nullopt });
}

PermissionState FixturePermissions::state(SystemPermission permission) const
{
    const auto found = m_entries.find(permission);
    // Services the script does not name read granted.
    return found == m_entries.end() ? PermissionState::granted : found->second.state;
}

QCoro::Task<PermissionState> FixturePermissions::request(SystemPermission permission)
{
    m_requests.push_back(permission);
    const auto found = m_entries.find(permission);
    // With "camera=notDetermined>granted", a request makes camera granted and drops the answer, so
    // later requests return granted. Without an answer, an undecided service becomes denied.
    if (found != m_entries.end() && found->second.state == PermissionState::notDetermined) {
        found->second = Entry { found->second.answer.value_or(PermissionState::denied), std::nullopt };
        co_return found->second.state;
    }
    co_return state(permission);
}

void FixturePermissions::openSystemSettings(SystemPermission permission)
{
    m_openedSettings.push_back(permission);
    const auto found = m_entries.find(permission);
    // Only a decided service takes its answer at a settings visit: "camera=denied>granted" reads
    // denied until the first visit and granted after it. Undecided or unanswered entries stay
    // unchanged.
    if (found != m_entries.end() && found->second.state != PermissionState::notDetermined && found->second.answer)
        found->second = Entry { *found->second.answer, std::nullopt };
}

void FixturePermissions::relaunch(const std::optional<QString>& resumeToken)
{
    // A missing token is recorded as an empty text so that every call leaves one log entry.
    m_relaunches.push_back(resumeToken.value_or(QString()));
    if (resumeToken)
        RelaunchResume { m_suiteName }.save(*resumeToken, QDateTime::currentDateTimeUtc());
}

} // namespace PermissionKit
