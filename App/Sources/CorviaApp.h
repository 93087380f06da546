#pragma once

#include "LibraryPlacement.h"
#include "PhotoLaunchScreen.h"
#include "StartupEnvironment.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Observability {
class ObservabilitySink;
}

namespace PermissionKit {
class FixturePermissions;
class PermissionsProviding;
} // namespace PermissionKit

namespace corvia {

class PhotoExportSaving;
class PhotoImageProcessing;
class PhotoLibraryStorage;
class PhotoStore;
class ShellFirstRun;
class ShellFixtureBridge;

// Every outside call start-up makes, in the order it makes them. `live()` is the application's;
// tests replace single steps to watch the order and the arguments.
struct StartupSteps {
    // Launches diagnostics as the shared instance ("corvia", "photo.process" and "photo.export",
    // direct distribution, the saved consent, the standard user defaults).
    std::function<void(bool isFixture)> launchDiagnostics;
    std::function<std::shared_ptr<QObject>(const QProcessEnvironment&)> launchAccount;
    std::function<std::shared_ptr<QObject>(const std::shared_ptr<QObject>&)> refreshAccountOnActivation;
    std::function<LibraryPlacement(const QProcessEnvironment&)> placeLibrary;
    // Interface-test mode with the reset asked for: the library package goes (see LibraryReset).
    std::function<void(const QString& package)> resetLibrary;
    std::function<std::shared_ptr<PhotoLibraryStorage>(const LibraryPlacement&, const StartupEnvironment&)> makeStorage;
    std::function<std::shared_ptr<PermissionKit::PermissionsProviding>(
        const QProcessEnvironment&, bool isTesting, const QString& folder)>
        makePermissions;
    std::function<void()> clearInbox;
    std::function<std::shared_ptr<PhotoImageProcessing>()> makeProcessor;
    // Interface-test mode only: wraps the live processor for the fixture bridge.
    std::function<std::shared_ptr<PhotoImageProcessing>(std::shared_ptr<PhotoImageProcessing>)> wrapProcessor;
    std::function<std::shared_ptr<PhotoExportSaving>()> makeSaver;
    std::function<std::shared_ptr<Observability::ObservabilitySink>()> observability;
    // Interface-test mode only.
    std::function<std::shared_ptr<ShellFixtureBridge>(PhotoStore&, const QString& root, const QProcessEnvironment&,
        std::shared_ptr<PhotoImageProcessing>, std::shared_ptr<PermissionKit::FixturePermissions>)>
        makeFixtures;
    std::function<void()> startCoverageBridge;

    // Built on first use, never during start-up.
    std::function<std::unique_ptr<ShellFirstRun>(const QProcessEnvironment&)> makeFirstRun;
    std::function<std::shared_ptr<QObject>()> makeUpdater;

    static StartupSteps live();

    // The live storage of the placement: the user's coordinated library outside interface-test
    // mode; in it, a library whose coordination and synced-folder answer follow the
    // environment's simulated cloud drive.
    static std::shared_ptr<PhotoLibraryStorage> storage(
        const LibraryPlacement& placement, const StartupEnvironment& environment);
};

// The application object: builds every long-lived service once, in a fixed order, and keeps
// the ones the windows need. Nothing here loads the library; the first window that shows does.
class CorviaApp {
public:
    // Runs start-up over the environment. Throws only when the scripted permissions of an
    // interface test do not parse (FixturePermissions::ParseError, naming the fault).
    explicit CorviaApp(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        StartupSteps steps = StartupSteps::live());
    ~CorviaApp();

    CorviaApp(const CorviaApp&) = delete;
    CorviaApp& operator=(const CorviaApp&) = delete;

    // The permissions provider for the store: the scripted one of the environment in
    // interface-test mode when it has one, else the live provider, whose Documents-folder
    // permission stands for `folder` (the folder that holds the library).
    static std::shared_ptr<PermissionKit::PermissionsProviding> permissions(
        const QProcessEnvironment& environment, bool isTesting, const QString& folder);

    PhotoStore& store() const { return *m_store; }
    QObject* account() const { return m_account.get(); }
    const StartupEnvironment& environment() const { return m_environment; }
    const LibraryPlacement& placement() const { return *m_placement; }
    ShellFixtureBridge* fixtures() const { return m_fixtures.get(); }
    const std::optional<PhotoLaunchScreen>& launchScreen() const { return m_launchScreen; }

    // Created on first use.
    ShellFirstRun& firstRun();
    QObject* updater();

private:
    QProcessEnvironment m_processEnvironment;
    StartupEnvironment m_environment;
    StartupSteps m_steps;
    std::optional<LibraryPlacement> m_placement;
    std::shared_ptr<QObject> m_account;
    std::shared_ptr<QObject> m_accountRefresh;
    std::unique_ptr<ShellFirstRun> m_firstRun;
    std::shared_ptr<QObject> m_updater;
    bool m_updaterBuilt = false;
    // The store goes before the services it holds, and the fixture bridge before the store.
    std::unique_ptr<PhotoStore> m_store;
    std::shared_ptr<ShellFixtureBridge> m_fixtures;
    std::optional<PhotoLaunchScreen> m_launchScreen;
};

} // namespace corvia
