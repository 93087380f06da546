/*
 * Turns start arguments into URLs. Empty arguments and options are skipped; arguments that start
 * with a scheme are parsed as links, and everything else is taken as a path against the given
 * directory. Each kept file comes back absolute and cleaned.
 */
#include "ShellArguments.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace corvia {

namespace {

Q_LOGGING_CATEGORY(argumentsLog, "corvia.startup")

std::optional<QUrl> existingFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    // cleanPath removes "." and "..", so "./a/../b.png" given in "/work" becomes "/work/b.png".
    return QUrl::fromLocalFile(QDir::cleanPath(info.absoluteFilePath()));
}

} // namespace

QList<QUrl> ShellArguments::urls(const QStringList& arguments, const QString& workingDirectory)
{
    // A scheme of two letters or more, so that nothing is mistaken for a drive letter.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    const QDir base(workingDirectory);
    QList<QUrl> result;
    for (const QString& argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) {
            qCInfo(argumentsLog) << "Ignoring the argument" << argument;
            continue;
        }
        std::optional<QUrl> url;
        if (scheme.match(argument).hasMatch()) {
            // Tolerant mode accepts links typed loosely, such as ones with spaces, instead of
            // rejecting them.
            const QUrl link(argument, QUrl::TolerantMode);
            if (link.isValid() && link.isLocalFile())
                url = existingFile(link.toLocalFile());
            else if (link.isValid() && !link.isLocalFile() && !link.host().isEmpty())
                url = link;
        } else {
            url = existingFile(base.absoluteFilePath(argument));
        }
        if (!url) {
            qCInfo(argumentsLog) << "Ignoring the argument, which names no file:" << argument;
            continue;
        }
        result.append(*url);
    }
    return result;
}

} // namespace corvia
