#include "ResourceBundle.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

#include <dlfcn.h>
#include <link.h>

namespace InterfaceComponents::ResourceBundle {

namespace {

// The folder of the program or shared library whose image holds `address`.
QString folderHolding(const void* address)
{
    Dl_info info {};
    if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    const QFileInfo file(QString::fromLocal8Bit(info.dli_fname));
    // The loader names the program itself as it was started, which may be relative.
    if (!file.isAbsolute() && QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return file.absolutePath();
}

int collectLibraryFolder(dl_phdr_info* info, size_t, void* data)
{
    // The program has an empty name and the kernel's virtual library a bare one; neither is
    // a folder on disk.
    const QString path = QString::fromLocal8Bit(info->dlpi_name);
    if (path.startsWith(QLatin1Char('/')))
        static_cast<QStringList*>(data)->append(QFileInfo(path).absolutePath());
    return 0;
}

void appendOnce(QStringList& list, const QString& location)
{
    if (!location.isEmpty() && !list.contains(location))
        list.append(location);
}

} // namespace

QStringList searchLocations(const QMetaObject& near)
{
    QStringList locations;
    appendOnce(locations, folderHolding(&near));
    if (QCoreApplication::instance())
        appendOnce(locations, QCoreApplication::applicationDirPath());
    appendOnce(locations, QStringLiteral(":"));
    for (const QString& pluginFolder : QCoreApplication::libraryPaths())
        appendOnce(locations, pluginFolder);
    QStringList libraries;
    dl_iterate_phdr(collectLibraryFolder, &libraries);
    for (const QString& folder : std::as_const(libraries))
        appendOnce(locations, folder);
    return locations;
}

std::optional<QDir> named(const QString& name, const QStringList& locations)
{
    const QString folderName = name + QStringLiteral(".bundle");
    for (const QString& location : locations) {
        const QFileInfo candidate(location + QLatin1Char('/') + folderName);
        if (candidate.isDir() && candidate.isReadable())
            return QDir(candidate.absoluteFilePath());
    }
    return std::nullopt;
}

std::optional<QDir> named(const QString& name, const QMetaObject& near)
{
    return named(name, searchLocations(near));
}

} // namespace InterfaceComponents::ResourceBundle
