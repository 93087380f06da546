#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace corvia {

// What a start of the application is asked to open: the paths and links its desktop entry or a
// shell passes. A path is taken relative to the directory the start was made in (a second start
// hands its paths to the running instance, whose directory may differ) and must name an existing
// file or folder; a file link must name a local path the same way; a link with another scheme
// is kept for the account service. Options ("-x", "--flag") and anything else are left out with
// a log line.
struct ShellArguments {
    static QList<QUrl> urls(const QStringList& arguments, const QString& workingDirectory);
};

} // namespace corvia
