/*
 * Whole-file helpers for tests: reading yields an empty array on any failure, and writing creates
 * the parent folder first and turns any failed step into an exception.
 */
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace Platform::testing {

// An unreadable or missing file and an empty file give the same empty result, so a caller cannot
// tell them apart.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // The folder is made first because QFile does not create missing directories. A missing folder
    // would make the open fail.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // WriteOnly truncates an existing file. The write check catches a short write, and flush
    // pushes the buffered bytes out before success is assumed.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error("could not write " + path.toStdString());
}

} // namespace Platform::testing
