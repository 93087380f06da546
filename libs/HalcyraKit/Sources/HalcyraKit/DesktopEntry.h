#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace HalcyraKit {

// An installed application's desktop entry, read as far as starting the application with a URL
// needs: the keys of its "[Desktop Entry]" group, with the escapes of string values resolved.
struct DesktopEntry {
    // The entry's file; the %k field code stands for it.
    QString filePath;
    std::optional<QString> exec;
    QString name;
    QString icon;
    // The working directory to start in; empty keeps ours.
    QString path;
    // A hidden entry counts as deleted, hiding the entries of the same name further down the
    // search path.
    bool hidden = false;

    bool operator==(const DesktopEntry&) const = default;

    // The entry of the desktop file name `fileName` ("<identifier>.desktop") that wins on the
    // XDG search path: the user's applications folder first, then those of XDG_DATA_DIRS.
    // None when no folder has it or it cannot be read. `fileName` must already be known to be
    // a plain file name.
    static std::optional<DesktopEntry> find(const QString& fileName);
    static std::optional<DesktopEntry> read(const QString& filePath);

    // The program and its arguments that open `url`, from `exec` by the Desktop Entry rules: the
    // command line is split at unquoted blanks, double quotes group an argument and take "\" as
    // an escape; %u and %U become the URL as one argument, %f and %F the URL's local path when
    // it is a file URL; %i, %c, %k and %% are expanded and the deprecated codes dropped. None
    // when there is no Exec, it is malformed (unclosed quote, unknown field code, %U or %F
    // inside an argument) or it has no place for this URL, since starting the application then
    // could not hand it the link. Nothing here is ever given to a shell.
    std::optional<QStringList> commandLine(const QUrl& url) const;
};

} // namespace HalcyraKit
