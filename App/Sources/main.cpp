#include "BuildInformation.h"
#include "CorviaApp.h"
#include "CorviaScenes.h"
#include "FixturePermissions.h"
#include "ShellArguments.h"
#include "SingleInstance.h"
#include "StartupEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvia"));
    QApplication::setApplicationVersion(QString::fromUtf8(Platform::BuildInformation::version));
    // The application identifier: libraries that log under it (permissions) read it from here.
    const QString identifier = QString::fromUtf8(Platform::BuildInformation::applicationIdentifier);
    QApplication::setOrganizationDomain(identifier);
    QApplication::setDesktopFileName(identifier);
    // The installed theme's icon wins; the copy built in serves a build run from its folder.
    QApplication::setWindowIcon(QIcon::fromTheme(identifier, QIcon(QStringLiteral(":/icons/com.vexlo.corvia.svg"))));

    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QList<QUrl> urls = corvia::ShellArguments::urls(QApplication::arguments().mid(1), QDir::currentPath());

    // Interface tests start their own instance every time, next to whatever the user runs.
    std::unique_ptr<corvia::SingleInstance> instance;
    if (!corvia::StartupEnvironment::read(environment).isTesting) {
        instance = std::make_unique<corvia::SingleInstance>(identifier);
        if (instance->start(urls) == corvia::SingleInstance::Role::handedOver)
            return 0;
    }

    std::unique_ptr<corvia::CorviaApp> application;
    try {
        application = std::make_unique<corvia::CorviaApp>(environment);
    } catch (const PermissionKit::FixturePermissions::ParseError& error) {
        std::fprintf(stderr, "Corvia cannot start: %s\n", error.what());
        return 1;
    }

    corvia::CorviaScenes scenes(*application);
    if (instance) {
        QObject::connect(
            instance.get(), &corvia::SingleInstance::openRequested, &scenes, &corvia::CorviaScenes::openUrls);
    }
    scenes.launch();
    if (!urls.isEmpty())
        scenes.openUrls(urls);
    return QApplication::exec();
}
