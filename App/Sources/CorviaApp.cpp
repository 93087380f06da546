/*
 * Builds the application at start-up. StartupSteps::live() fills every step with its live service,
 * and the CorviaApp constructor calls those steps in a fixed order: diagnostics, then the account
 * and its refresh, then library placement (with a reset in interface-test mode), storage,
 * permissions, inbox clearing, processor, saver and observability. It then hands those services to
 * one PhotoStore. In interface-test mode the processor is wrapped, storage and permissions follow
 * the environment, and a fixture bridge and an optional launch screen are added. The first-run
 * presentation and the updater are made lazily, by firstRun() and updater().
 */
#include "CorviaApp.h"

#include "ApplePhotoSaver.h"
#include "AppTemporaryFolder.h"
#include "AXCoverageBridge.h"
#include "DesktopSettings.h"
#include "FixturePermissions.h"
#include "LibraryReset.h"
#include "LinkHandoffAlert.h"
#include "LivePermissions.h"
#include "PhotoLibraryFolder.h"
#include "PhotoProcessor.h"
#include "PhotoStore.h"
#include "ReceivedPhotos.h"
#include "SettingsLinks.h"
#include "ShellAccount.h"
#include "ShellFirstRun.h"
#include "ShellFixtures.h"
#include "ShellUpdates.h"
#include "Skerrow.h"
#include "SkerrowConfiguration.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace corvia {

namespace {

// The application identifier passed to diagnostics at launch.
const QString appID = QStringLiteral("corvia");

// `isFixture` goes through unchanged as the last launch argument, and the set holds exactly the
// two operation names diagnostics is launched with.
void launchSharedDiagnostics(bool isFixture)
{
    const QSet<QString> operations { QStringLiteral("photo.process"), QStringLiteral("photo.export") };
    // The diagnostics object lives on as the shared instance; the store reaches it through the
    // observability sink.
    SkerrowKit::SkerrowApp::launch(appID, operations, SkerrowKit::SkerrowDistribution::direct, std::nullopt,
        Platform::UserDefaults::standard(), isFixture);
}

// The environment, the home folder and the app's temporary folder all go to LibraryPlacement,
// which decides where the library and its exports live.
LibraryPlacement placeUserLibrary(const QProcessEnvironment& environment)
{
    return LibraryPlacement(environment, QDir::homePath(), AppTemporaryFolder::path());
}

} // namespace

// Every member is set here, so a CorviaApp built from live() never calls an empty std::function. A
// test that starts from a default StartupSteps must set each step the constructor calls, or that
// call throws std::bad_function_call.
StartupSteps StartupSteps::live()
{
    StartupSteps steps;
    steps.launchDiagnostics = &launchSharedDiagnostics;
    steps.launchAccount = &corvia::launchAccount;
    steps.refreshAccountOnActivation = &corvia::refreshAccountOnActivation;
    steps.placeLibrary = &placeUserLibrary;
    steps.resetLibrary = [](const QString& package) { LibraryReset::reset(package); };
    steps.makeStorage = &StartupSteps::storage;
    steps.makePermissions = &CorviaApp::permissions;
    steps.clearInbox = &ReceivedPhotos::Inbox::clear;
    // Makes a new processor on each call; the constructor calls it once.
    steps.makeProcessor = [] { return std::make_shared<PhotoProcessor>(); };
    steps.wrapProcessor = &fixtureProcessor;
    // No folder is passed, so the saver writes into the user's Pictures folder.
    steps.makeSaver = [] { return std::make_shared<ApplePhotoSaver>(); };
    steps.observability = &SkerrowKit::Skerrow::observability;
    steps.makeFixtures = &makeFixtureBridge;
    steps.startCoverageBridge = &AXTestSupport::AXCoverageBridge::startIfUITestMode;
    steps.makeFirstRun = &corvia::makeFirstRun;
    steps.makeUpdater = &makeUpdateController;
    return steps;
}

std::shared_ptr<PhotoLibraryStorage> StartupSteps::storage(
    const LibraryPlacement& placement, const StartupEnvironment& environment)
{
    // Outside interface-test mode the environment's synced-folder flag is ignored and the live
    // library folder is used.
    if (!environment.isTesting)
        return PhotoLibraryFolder::live(placement.library, placement.exports);
    const bool synced = environment.syncedFolder;
    PhotoLibraryFolder::Locations locations;
    locations.library = placement.library;
    locations.exports = placement.exports;
    locations.coordination
        = synced ? PhotoLibraryFolder::Coordination::coordinated : PhotoLibraryFolder::Coordination::uncoordinated;
    // Gives the same answer for every path: the library counts as synced exactly when the
    // environment simulates a synced folder.
    locations.isSynced = [synced](const QString&) { return synced; };
    return std::make_shared<PhotoLibraryFolder>(std::move(locations));
}

std::shared_ptr<PermissionKit::PermissionsProviding> CorviaApp::permissions(
    const QProcessEnvironment& environment, bool isTesting, const QString& folder)
{
    const QString scriptName = QStringLiteral("CORVIA_FIXTURE_PERMISSIONS");
    // Outside test mode the variable is ignored, so a value left in the environment never replaces
    // the live provider.
    if (isTesting && environment.contains(scriptName)) {
        return std::make_shared<PermissionKit::FixturePermissions>(
            PermissionKit::FixturePermissions::parse(environment.value(scriptName)));
    }
    // The Documents location that the live provider reports, as a file URL of `folder`.
    const QUrl documents = QUrl::fromLocalFile(folder);
    // Linux has no privacy setting for folders: the folder's own permissions decide, and the file
    // manager is where the user changes them. The way to the settings opens the folder that
    // holds it there, where the library's folder can be seen and its permissions changed.
    const QUrl filesAndFolders = PermissionKit::SettingsLinks::url(
        PermissionKit::SettingsPane::privacy(PermissionKit::SettingsPane::PrivacyList::filesAndFolders));
    // The parent of `folder`, so the file manager opens where the library's folder itself is
    // listed; for "/home/u/Documents" that is "/home/u".
    const QUrl holder = QUrl::fromLocalFile(QFileInfo(folder).absolutePath());
    // Only the files-and-folders privacy link is redirected to the file manager; any other
    // settings link goes to DesktopSettings unchanged.
    auto open = [filesAndFolders, holder](const QUrl& link) {
        if (link == filesAndFolders)
            LinkHandoffAlert::handOff(holder, QApplication::activeWindow());
        else
            PermissionKit::DesktopSettings::open(link);
    };
    // The last argument returns the same Documents URL each time it is called.
    return std::make_shared<PermissionKit::LivePermissions>(PermissionKit::SystemAccess::live(), std::nullopt,
        std::move(open), PermissionKit::AppRelauncher::forThisProcess(), [documents] { return documents; });
}

// Each step depends on earlier ones. The environment is read first because its isTesting flag
// steers later steps. The placement comes before reset, storage and permissions, which all use it.
// The store is built only once all its services exist, and the fixture bridge only after the
// store.
CorviaApp::CorviaApp(const QProcessEnvironment& environment, StartupSteps steps)
    : m_processEnvironment(environment)
    , m_steps(std::move(steps))
{
    // The first-run presentation and the update controller are built on first use (firstRun(),
    // updater()), never here.
    m_environment = StartupEnvironment::read(m_processEnvironment);
    const bool testing = m_environment.isTesting;

    // Diagnostics launch before any other service is made; the observability step later reaches
    // the instance launched here.
    m_steps.launchDiagnostics(testing);
    m_account = m_steps.launchAccount(m_processEnvironment);
    // Kept in a member so the refresh object lives as long as the application object.
    m_accountRefresh = m_steps.refreshAccountOnActivation(m_account);

    m_placement = m_steps.placeLibrary(m_processEnvironment);
    // Runs only in interface-test mode with a reset asked for, and before storage is built over
    // the package.
    if (testing && m_environment.resetState)
        m_steps.resetLibrary(m_placement->library);
    std::shared_ptr<PhotoLibraryStorage> storage = m_steps.makeStorage(*m_placement, m_environment);

    // The Documents permission stands for the folder the library lives in, not the package.
    const QString libraryFolder = QFileInfo(m_placement->library).absolutePath();
    std::shared_ptr<PermissionKit::PermissionsProviding> permissions
        = m_steps.makePermissions(m_processEnvironment, testing, libraryFolder);

    // Cleared on every start-up, test or not, before the store is created.
    m_steps.clearInbox();

    std::shared_ptr<PhotoImageProcessing> processor = m_steps.makeProcessor();
    // Only in test mode is the processor wrapped; the same processor then goes to both the store
    // and the fixture bridge.
    if (testing)
        processor = m_steps.wrapProcessor(std::move(processor));
    std::shared_ptr<PhotoExportSaving> saver = m_steps.makeSaver();
    std::shared_ptr<Observability::ObservabilitySink> observability = m_steps.observability();

    m_store = std::make_unique<PhotoStore>(storage, processor, permissions, saver, observability);

    if (testing) {
        // dynamic_pointer_cast gives null when `permissions` is the live provider, so the bridge
        // gets scripted permissions only when the environment supplied a script.
        m_fixtures = m_steps.makeFixtures(*m_store, m_placement->library, m_processEnvironment, processor,
            std::dynamic_pointer_cast<PermissionKit::FixturePermissions>(permissions));
        // A launch screen is read only in test mode, and only when the environment names one.
        if (m_environment.launchScreen)
            m_launchScreen = PhotoLaunchScreen::fromPath(*m_environment.launchScreen);
    }

    // Called in every mode, last of all start-up steps.
    m_steps.startCoverageBridge();
}

CorviaApp::~CorviaApp() = default;

ShellFirstRun& CorviaApp::firstRun()
{
    // makeFirstRun runs on the first call only; later calls return the same object.
    if (!m_firstRun)
        m_firstRun = m_steps.makeFirstRun(m_processEnvironment);
    return *m_firstRun;
}

QObject* CorviaApp::updater()
{
    // A flag, not a null check, marks the build, so a makeUpdater that returns null is called once
    // and updater() keeps returning null afterwards.
    if (!m_updaterBuilt) {
        m_updater = m_steps.makeUpdater();
        m_updaterBuilt = true;
    }
    return m_updater.get();
}

} // namespace corvia
