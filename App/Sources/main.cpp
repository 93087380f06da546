#include "LibraryWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvia"));
    QApplication::setOrganizationDomain(QStringLiteral("vexlo.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.vexlo.corvia"));

    corvia::LibraryWindow window;
    window.show();
    return app.exec();
}
