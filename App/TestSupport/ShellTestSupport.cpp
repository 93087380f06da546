/*
 * Test doubles for start-up. One is a fixture bridge that only counts its starts. The other is a
 * RecordedStartup whose steps each append a label to calls and keep what they were given, so tests
 * can check the order and arguments of start-up steps. Most steps return fresh in-memory doubles,
 * while the first-run step defers to the live one.
 */
#include "ShellTestSupport.h"

#include "FixturePermissions.h"
#include "InMemoryPhotoLibraryStorage.h"
#include "InMemoryPhotoProcessor.h"
#include "InMemoryPhotoSaver.h"
#include "ShellFirstRun.h"
#include "StoreTestSupport.h"

namespace corvia::testing {

QCoro::Task<> CountingFixtureBridge::start()
{
    // Counts before completing, so a caller awaiting start already sees the raised count.
    ++starts;
    co_return;
}

RecordedStartup::RecordedStartup(const QString& dataFolder)
{
    steps.launchDiagnostics
        = [this](bool isFixture) { calls << QStringLiteral("diagnostics %1").arg(isFixture ? "fixture" : "live"); };
    steps.launchAccount = [this](const QProcessEnvironment&) {
        calls << QStringLiteral("account");
        // Returns the account member as it stands at call time, so a test that replaces account
        // before start-up has its own object launched.
        return account;
    };
    steps.refreshAccountOnActivation = [this](const std::shared_ptr<QObject>& launched) {
        calls << QStringLiteral("refresh");
        // Keeps the raw pointer of the launched account for comparison with account; the returned
        // object is a fresh placeholder.
        refreshedAccount = launched.get();
        return std::make_shared<QObject>();
    };
    // Captures dataFolder by value, so the step stays usable after the constructor's argument is
    // gone.
    steps.placeLibrary = [this, dataFolder](const QProcessEnvironment& environment) {
        calls << QStringLiteral("placement");
        QProcessEnvironment placed = environment;
        // Points TREVIK_DATA_DIR at the data folder and puts home and tmp beneath it; for example,
        // /d gives /d/home and /d/tmp.
        placed.insert(QStringLiteral("TREVIK_DATA_DIR"), dataFolder);
        return LibraryPlacement(placed, dataFolder + QStringLiteral("/home"), dataFolder + QStringLiteral("/tmp"));
    };
    steps.resetLibrary = [this](const QString&) { calls << QStringLiteral("reset"); };
    steps.makeStorage = [this](const LibraryPlacement&, const StartupEnvironment& environment) {
        calls << QStringLiteral("storage");
        storageEnvironment = environment;
        return std::make_shared<InMemoryPhotoLibraryStorage>();
    };
    steps.makePermissions = [this](const QProcessEnvironment&, bool isTesting, const QString& folder) {
        calls << QStringLiteral("permissions %1").arg(isTesting ? "testing" : "live");
        permissionsFolder = folder;
        return std::make_shared<PermissionKit::FixturePermissions>(PermissionKit::FixturePermissions::Entries {});
    };
    steps.clearInbox = [this] { calls << QStringLiteral("inbox"); };
    steps.makeProcessor = [this] {
        calls << QStringLiteral("processor");
        // Stores the processor before returning it, so tests can compare it with what later steps
        // receive.
        liveProcessor = std::make_shared<InMemoryPhotoProcessor>();
        return liveProcessor;
    };
    steps.wrapProcessor = [this](std::shared_ptr<PhotoImageProcessing>) {
        calls << QStringLiteral("fixture processor");
        // Ignores the processor passed in and returns a new one, so the wrapped processor differs
        // by identity from the live one.
        wrappedProcessor = std::make_shared<InMemoryPhotoProcessor>();
        return wrappedProcessor;
    };
    steps.makeSaver = [this] {
        calls << QStringLiteral("saver");
        return std::make_shared<InMemoryPhotoSaver>();
    };
    steps.observability = [this] {
        calls << QStringLiteral("observability");
        return std::make_shared<RecordingSink>();
    };
    steps.makeFixtures
        = [this](PhotoStore&, const QString&, const QProcessEnvironment&,
              std::shared_ptr<PhotoImageProcessing> processor, std::shared_ptr<PermissionKit::FixturePermissions>) {
              calls << QStringLiteral("fixtures");
              // Kept for comparison with liveProcessor and wrappedProcessor.
              fixtureProcessorGiven = processor;
              return bridge;
          };
    steps.startCoverageBridge = [this] { calls << QStringLiteral("coverage"); };
    steps.makeFirstRun = [this](const QProcessEnvironment& environment) {
        calls << QStringLiteral("first run");
        // Delegates to the live first-run step, so only the call is recorded; a test assigns
        // makeFirstRun to use a different flow.
        return StartupSteps::live().makeFirstRun(environment);
    };
    steps.makeUpdater = [this] {
        calls << QStringLiteral("updater");
        // Returns an empty pointer, so no updater object exists.
        return std::shared_ptr<QObject>();
    };
}

QProcessEnvironment environmentOf(const std::map<QString, QString>& values)
{
    QProcessEnvironment environment;
    // Keys of a std::map are unique, so each name is inserted exactly once.
    for (const auto& [name, value] : values)
        environment.insert(name, value);
    return environment;
}

} // namespace corvia::testing
