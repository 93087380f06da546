#include "UpdaterEnvironment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace UpdaterKit {

UpdaterEnvironment UpdaterEnvironment::current()
{
    UpdaterEnvironment environment;
    environment.executablePath = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (QCoreApplication::instance())
        environment.relaunchArguments = QCoreApplication::arguments().mid(1);
    environment.launch = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    environment.quit = [] { QCoreApplication::quit(); };
    return environment;
}

} // namespace UpdaterKit
