/*
 * Reads the main group of a desktop entry file and turns its Exec line into the argument list that
 * opens one URL. find locates the file among the application directories. read unescapes the
 * values of the keys it keeps. commandLine splits Exec into arguments, each made of quoted and
 * unquoted pieces, and then expands field codes only in the unquoted pieces. It returns none
 * whenever the URL cannot be placed.
 */
#include "DesktopEntry.h"

#include <QFile>
#include <QStandardPaths>

namespace HalcyraKit {

namespace {

// The escapes of a string value; an unknown escape is kept as written, so that the backslashes
// of Exec's own quoting come through to its parser.
QString unescaped(QStringView value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        const QChar next = value[++i];
        if (next == u's')
            result += u' ';
        else if (next == u'n')
            result += u'\n';
        else if (next == u't')
            result += u'\t';
        else if (next == u'r')
            result += u'\r';
        else if (next == u'\\')
            result += u'\\';
        else
            result += QString(u'\\') + next;
    }
    return result;
}

// One argument of an Exec line, in pieces as written: field codes count only outside quotes.
struct Piece {
    QString text;
    bool quoted = false;
};
using Argument = QList<Piece>;

std::optional<QList<Argument>> splitExec(QStringView exec)
{
    QList<Argument> arguments;
    Argument current;
    bool inArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        // Whitespace ends an argument only here, outside quotes; inside a quoted run it is
        // ordinary text.
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArgument)
                arguments.append(std::exchange(current, {}));
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c != u'"') {
            // A new unquoted piece starts after a quoted one. For example, a"b c"d becomes one
            // argument with three pieces: a, the quoted b c, and d.
            if (current.isEmpty() || current.last().quoted)
                current.append(Piece {});
            current.last().text += c;
            continue;
        }
        // An empty pair of quotes still makes an argument, holding one empty quoted piece.
        Piece quoted { {}, true };
        bool closed = false;
        for (++i; i < exec.size(); ++i) {
            const QChar q = exec[i];
            if (q == u'"') {
                closed = true;
                break;
            }
            // Inside quotes a backslash escapes only a quote, backtick, dollar sign or backslash.
            // Any other backslash is kept as written.
            if (q == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1]))
                ++i;
            quoted.text += exec[i];
        }
        // An unclosed quote makes the whole Exec line unusable.
        if (!closed)
            return std::nullopt;
        current.append(quoted);
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::find(const QString& fileName)
{
    const QString filePath = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, fileName);
    if (filePath.isEmpty())
        return std::nullopt;
    return read(filePath);
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    DesktopEntry entry;
    entry.filePath = filePath;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    const QString text = QString::fromUtf8(file.readAll());
    // Trimming each line also removes the carriage return of a line that ends in CRLF.
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other group header turns reading off, so keys from action groups never overwrite
            // the main entry's keys.
            inMainGroup = line == u"[Desktop Entry]";
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inMainGroup || equals < 0)
            continue;
        // Localised keys ("Name[de]") are skipped: the entry's own Name is what %c stands for.
        const QStringView key = line.first(equals).trimmed();
        const QString value = unescaped(line.sliced(equals + 1).trimmed());
        // When a key repeats within the main group, its last value wins.
        if (key == u"Exec")
            entry.exec = value;
        else if (key == u"Name")
            entry.name = value;
        else if (key == u"Icon")
            entry.icon = value;
        else if (key == u"Path")
            entry.path = value;
        else if (key == u"Hidden")
            entry.hidden = value == u"true";
    }
    // A file that has no Desktop Entry group at all is not an entry, even if it opened.
    if (!sawMainGroup)
        return std::nullopt;
    return entry;
}

std::optional<QStringList> DesktopEntry::commandLine(const QUrl& url) const
{
    if (!exec)
        return std::nullopt;
    const auto arguments = splitExec(*exec);
    // An Exec line made only of whitespace splits into no arguments and so gives no command.
    if (!arguments || arguments->isEmpty())
        return std::nullopt;

    // What %u and %f stand for; a web link has no local path, so an entry that takes files
    // only cannot be handed it.
    const QString urlText = url.toString(QUrl::FullyEncoded);
    const std::optional<QString> localPath = url.isLocalFile() ? std::optional(url.toLocalFile()) : std::nullopt;
    bool urlPlaced = false;

    QStringList result;
    for (const Argument& argument : *arguments) {
        // Codes that stand for a whole argument, or for none.
        if (argument.size() == 1 && !argument.first().quoted) {
            const QString& text = argument.first().text;
            if (text == u"%i") {
                // %i becomes two arguments, or none at all when the entry has no icon.
                if (!icon.isEmpty())
                    result << QStringLiteral("--icon") << icon;
                continue;
            }
            if (text == u"%d" || text == u"%D" || text == u"%n" || text == u"%N" || text == u"%v" || text == u"%m")
                continue;
            if (text == u"%U" || text == u"%F") {
                if (text == u"%F" && !localPath)
                    return std::nullopt;
                // Only one URL is ever given, so the list codes each stand for that single URL or
                // path.
                result << (text == u"%U" ? urlText : *localPath);
                urlPlaced = true;
                continue;
            }
        }
        QString expanded;
        for (const Piece& piece : argument) {
            if (piece.quoted) {
                expanded += piece.text;
                continue;
            }
            for (qsizetype i = 0; i < piece.text.size(); ++i) {
                if (piece.text[i] != u'%') {
                    expanded += piece.text[i];
                    continue;
                }
                // A lone percent sign at the end of a piece is malformed.
                if (++i == piece.text.size())
                    return std::nullopt;
                switch (piece.text[i].unicode()) {
                case u'%':
                    expanded += u'%';
                    break;
                case u'u':
                    expanded += urlText;
                    urlPlaced = true;
                    break;
                case u'f':
                    if (!localPath)
                        return std::nullopt;
                    expanded += *localPath;
                    urlPlaced = true;
                    break;
                case u'c':
                    expanded += name;
                    break;
                case u'k':
                    expanded += filePath;
                    break;
                case u'd':
                case u'D':
                case u'n':
                case u'N':
                case u'v':
                case u'm':
                    break;
                default:
                    // %U, %F and %i are whole arguments; anything else is not a field code.
                    return std::nullopt;
                }
            }
        }
        result << expanded;
    }
    // An Exec line with no URL code would drop the URL silently, so it is refused. For example,
    // Exec=app --open=%u with a web URL yields app and --open= followed by the encoded URL.
    if (!urlPlaced)
        return std::nullopt;
    return result;
}

} // namespace HalcyraKit
