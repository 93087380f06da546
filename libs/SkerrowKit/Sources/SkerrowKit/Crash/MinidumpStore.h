#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace SkerrowKit {

// One minidump left by a crash or an uncaught exception, with what its config file says.
struct CrashDump {
    enum class Kind { crash, exception };

    QString url;
    std::optional<QString> configURL;
    // The file name without ".dmp".
    QString minidumpID;
    Kind kind = Kind::crash;
    QString exceptionName;
    QString exceptionReason;
    QDateTime crashedAt;
    // The file's size, 0 when it could not be read.
    std::int64_t byteCount = 0;

    bool operator==(const CrashDump&) const = default;
};

// The key/value records a minidump's config file holds: a key line, a length line, then that
// many value bytes and a line feed.
namespace MinidumpConfig {
inline constexpr char minidumpID[] = "MinidumpID";
inline constexpr char crashTime[] = "BreakpadProcessCrashTime";
inline constexpr char type[] = "BreakpadServerParameterPrefix_type";
inline constexpr char exceptionName[] = "BreakpadServerParameterPrefix_exceptionName";
inline constexpr char exceptionReason[] = "BreakpadServerParameterPrefix_exceptionReason";
inline constexpr char configPrefix[] = "Config-";

// The records up to the first damaged one; a key given twice keeps its last value. Never
// fails.
std::map<QString, QString> parse(const QByteArray& data);
} // namespace MinidumpConfig

// The dump folder as the next launch finds it.
class MinidumpStore {
public:
    struct Listing {
        // Newest first.
        std::vector<CrashDump> dumps;
        // Config files that belong to no listed dump.
        QStringList strayConfigs;

        // Every file the report's clean-up deletes: each dump followed by its config, then the
        // stray configs.
        QStringList files() const;
    };

    // Pairs every "<id>.dmp" with the config naming it. An unreadable folder lists nothing; a
    // dump whose config gives no crash time takes its file date, else `now`.
    static Listing list(const QString& directory, const QDateTime& now);
};

} // namespace SkerrowKit
