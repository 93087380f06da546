#include "BuildInformation.h"
#include "LibraryWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvia"));
    QApplication::setApplicationVersion(QString::fromUtf8(Platform::BuildInformation::version));
    // The application identifier: libraries that log under it (permissions) read it from here.
    const QString identifier = QString::fromUtf8(Platform::BuildInformation::applicationIdentifier);
    QApplication::setOrganizationDomain(identifier);
    QApplication::setDesktopFileName(identifier);

    corvia::LibraryWindow window;
    window.show();
    return app.exec();
}
