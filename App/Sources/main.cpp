#include "LibraryWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvia"));
    // The application identifier: libraries that log under it (permissions) read it from here.
    QApplication::setOrganizationDomain(QStringLiteral("com.vexlo.corvia"));
    QApplication::setDesktopFileName(QStringLiteral("com.vexlo.corvia"));

    corvia::LibraryWindow window;
    window.show();
    return app.exec();
}
