// Points the user's configuration folder at a private temporary folder before anything reads
// it, so the standard defaults of these tests never touch the real user's settings.
#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

namespace {

const bool configurationIsPrivate = [] {
    static QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    return folder.isValid();
}();

} // namespace
