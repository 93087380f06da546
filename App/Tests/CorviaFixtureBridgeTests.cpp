// The fixture bridge over the parts test mode wires: the library folder in a temporary
// folder, the real image processor wrapped in the fixture processor, scripted permissions,
// and requests sent over loopback HTTP as the test process sends them.

#include "CorviaFixtureBridge.h"

#include "FixtureBridgeClient.h"
#include "FixturePermissions.h"
#include "FixturePhotoProcessor.h"
#include "HTTPClient.h"
#include "LibraryLayout.h"
#include "LibraryPlacement.h"
#include "NoopObservability.h"
#include "PhotoError.h"
#include "PhotoLibraryFolder.h"
#include "PhotoProcessor.h"
#include "PhotoStore.h"
#include "RealStoreSupport.h"
#include "SamplePhotos.h"
#include "StoreTestSupport.h"
#include "TestFiles.h"
#include "UuidText.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <thread>

using namespace corvia;
using namespace corvia::testing;
using PermissionKit::PermissionState;
using PermissionKit::SystemPermission;
using Reply = corvia::testing::BridgeReply;

namespace {

// Starts the bridge and waits until its server accepts connections.
void startListening(CorviaFixtureBridge& bridge)
{
    // If the bridge made no server, the ASSERT returns from this helper before the wait and
    // records the failure for the calling test, so the wait below only runs when there is a server
    // whose readiness can be awaited.
    drive(bridge.start());
    ASSERT_TRUE(bridge.hasServer());
    // The future is taken after start() so the wait polls the readiness of the server this start
    // opened; its port value is not read here.
    const QFuture<quint16> ready = bridge.ready();
    waitUntil([&] { return ready.isFinished(); });
}

// nlohmann's dump() with no indent gives compact JSON, which becomes the raw request body for the
// bridge.
QByteArray jsonBody(const nlohmann::json& fields)
{
    return QByteArray::fromStdString(fields.dump());
}

// The application's parts as test mode wires them, over a library folder of its own.
class Application {
public:
    // The library package lies under base/Documents and exports under base/Exports, so two
    // Application objects built on the same base open the same library. The processor and
    // permissions are shared by the store and the bridge, so scripting them over the bridge steers
    // what the store sees.
    explicit Application(QProcessEnvironment environment, const QString& base)
        : root(base + QStringLiteral("/Documents/") + PhotoLibrary::packageName())
    {
        PhotoLibraryFolder::Locations locations { root, base + QStringLiteral("/Exports") };
        // Uncoordinated access and an isSynced that always answers false keep the folder a plain
        // local one for the tests.
        locations.coordination = PhotoLibraryFolder::Coordination::uncoordinated;
        locations.isSynced = [](const QString&) { return false; };
        // The real processor is wrapped so failure countdowns and holds act on the very object the
        // store calls.
        processor = std::make_shared<FixturePhotoProcessor>(std::make_shared<PhotoProcessor>());
        // Only the Documents permission starts granted; the tests later read camera requests and
        // opened settings back from this same object.
        permissions = std::make_shared<PermissionKit::FixturePermissions>(std::map<SystemPermission, PermissionState> {
            { SystemPermission::documentsFolder, PermissionState::granted } });
        store = std::make_unique<PhotoStore>(std::make_shared<PhotoLibraryFolder>(locations), processor, permissions,
            nullptr, std::make_shared<Observability::NoopObservability>());
        // The bridge keeps a reference to the store, so it must go before the store does; the
        // destructor resets them in that order. The last argument gives the bridge its loader for
        // the sample photos.
        bridge = std::make_unique<CorviaFixtureBridge>(
            *store, root, environment, processor, permissions, [] { return SamplePhotos::shared().load(); });
    }

    ~Application()
    {
        // Only a ready store is drained; a store whose library was never loaded, as with an
        // unusable port, is torn down at once.
        if (store->isReady())
            drive(store->whenIdle());
        // Bridge first, then store, because the bridge refers to the store.
        bridge.reset();
        store.reset();
    }

    // Handed to the bridge as well, so asset names resolve against the same folder the store
    // writes.
    QString root;
    std::shared_ptr<FixturePhotoProcessor> processor;
    std::shared_ptr<PermissionKit::FixturePermissions> permissions;
    std::unique_ptr<PhotoStore> store;
    std::unique_ptr<CorviaFixtureBridge> bridge;
};

// An absent optional leaves the variable unset, which is not the same as an empty value: the port
// tests pass both nullopt and "".
QProcessEnvironment environment(std::optional<QString> port, std::optional<QString> fixture = std::nullopt)
{
    QProcessEnvironment environment;
    if (port)
        environment.insert(QStringLiteral("TREVIK_AX_FIXTURE_PORT"), *port);
    if (fixture)
        environment.insert(QStringLiteral("TREVIK_AX_FIXTURE"), *fixture);
    return environment;
}

class CorviaFixtureBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own base folder, so libraries from other tests never leak in.
        ASSERT_TRUE(base.isValid());
        // Copied photos are staged in the application's temporary folder; give this run its own.
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
        // The runtime folder lives exactly as long as this fixture.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }

    void TearDown() override
    {
        // The application goes first, so the store and bridge close while this run's runtime
        // folder is still the one set.
        application.reset();
        // A null saved value means the variable was unset before the test, so it is removed rather
        // than set to empty.
        if (m_runtime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_runtime);
    }

    // Starts an application on a free port and runs the whole start sequence.
    void launch(std::optional<QString> fixture = QStringLiteral("sample-templates"))
    {
        // The previous application is destroyed before the next is built. The new one reuses
        // base.path(), so a second launch opens the library the first one seeded.
        application.reset();
        // A fresh port for each launch, so a second launch never binds the port the first one
        // used.
        port = unusedLoopbackPort();
        application = std::make_unique<Application>(environment(QString::number(port), fixture), base.path());
        // startListening aborts this helper if no server was made; callers then fail on their own
        // requests.
        startListening(*application->bridge);
    }

    // Every request goes to the current launch's port.
    Reply get(const QString& target) { return sendToBridge(port, target); }
    Reply post(const QString& target, const nlohmann::json& fields)
    {
        return sendToBridge(port, target, jsonBody(fields));
    }
    // The store's state as the bridge reports it, parsed from the /state reply.
    nlohmann::json state() { return get(QStringLiteral("/state")).json(); }

    // Reads the store directly, not the bridge; it needs a library with at least one photo.
    QUuid firstPhoto() const { return application->store->library().projects.at(0).id; }
    // The text form the bridge accepts in bodies and queries.
    QString firstPhotoText() const { return Platform::uuidText(firstPhoto()); }

    // The library and exports live under base; runtime becomes XDG_RUNTIME_DIR for staging copies.
    QTemporaryDir base;
    QTemporaryDir runtime;
    // Zero until a test picks a free port.
    quint16 port = 0;
    std::unique_ptr<Application> application;

private:
    // The XDG_RUNTIME_DIR the process had before SetUp, restored in TearDown.
    QByteArray m_runtime;
};

// A leading sign is allowed, but no spaces or decimals. Values past 65535 are refused, even the
// ones too long for any integer. "008080" is read as 8080, and "-0" as 0, while "-1" is refused.
// Port 0 parses here, but the bridge refuses it later.
TEST(CorviaFixtureBridgePort, ReadsOnlyPlainDecimalPortsWithASignOnlyWhereAllowed)
{
    const std::vector<std::pair<QString, std::optional<quint16>>> cases {
        { "", std::nullopt },
        { "abc", std::nullopt },
        { "70000", std::nullopt },
        { "65536", std::nullopt },
        { "+", std::nullopt },
        { "-", std::nullopt },
        { "-1", std::nullopt },
        { " 80", std::nullopt },
        { "80 ", std::nullopt },
        { "8.0", std::nullopt },
        { "99999999999999999999999", std::nullopt },
        { "-0", 0 },
        { "0", 0 },
        { "+8080", 8080 },
        { "008080", 8080 },
        { "65535", 65535 },
    };
    // The text is streamed into each failure so a bad case names itself.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CorviaFixtureBridge::port(text), expected) << text.toStdString();
}

// Whatever the port text is, start() makes no server and seeds nothing, and the store is never
// loaded. Unlike port 0, these leave no error message.
TEST_F(CorviaFixtureBridgeTest, WithoutAUsablePortNothingListensAndTheLibraryStaysClosed)
{
    // nullopt leaves the variable unset, while "" sets it empty; "+" and "-" are signs with no
    // digits, and 70000 is out of range.
    const std::vector<std::optional<QString>> ports { std::nullopt, "", "abc", "70000", "+", "-" };
    for (const auto& text : ports) {
        SCOPED_TRACE(text.value_or("absent").toStdString());
        // Built and destroyed on each pass. Its destructor skips whenIdle because the store never
        // became ready.
        Application silent(environment(text, QStringLiteral("sample-shop")), base.path());
        drive(silent.bridge->start());
        EXPECT_FALSE(silent.bridge->hasServer());
        EXPECT_FALSE(silent.bridge->isSeeded());
        // Not even the Documents permission was read: the library was never loaded.
        EXPECT_EQ(silent.store->documentsAccess(), std::nullopt);
        EXPECT_FALSE(silent.store->isReady());
        EXPECT_EQ(silent.store->errorMessage(), std::nullopt);
    }
}

TEST_F(CorviaFixtureBridgeTest, PortZeroBecomesTheStoresErrorAndNothingIsLoaded)
{
    // "-0" parses to 0, which the bridge refuses to listen on, and it reports that through the
    // store's error instead.
    Application refused(environment(QStringLiteral("-0"), QStringLiteral("sample-shop")), base.path());
    drive(refused.bridge->start());
    EXPECT_FALSE(refused.bridge->hasServer());
    EXPECT_EQ(refused.store->errorMessage(), QStringLiteral("invalid port 0"));
    EXPECT_FALSE(refused.store->isReady());
    EXPECT_FALSE(refused.bridge->isSeeded());
}

TEST_F(CorviaFixtureBridgeTest, SignedPortListensAndReportsHealth)
{
    port = unusedLoopbackPort();
    // Only the port is set, so no fixture is named: health reports "empty" and the library is
    // seeded with no photos.
    application = std::make_unique<Application>(environment("+" + QString::number(port)), base.path());
    startListening(*application->bridge);
    const auto health = get(QStringLiteral("/health")).json();
    EXPECT_EQ(health, (nlohmann::json { { "ok", true }, { "seeded", true }, { "fixture", "empty" } }));
    EXPECT_TRUE(application->store->library().projects.isEmpty());

    // A second start changes nothing.
    drive(application->bridge->start());
    // After a second start() the same server still answers with status 200.
    EXPECT_EQ(get(QStringLiteral("/health")).status, 200);
}

TEST_F(CorviaFixtureBridgeTest, SeedsAnEmptyLibraryOnceAndReportsTheStoresState)
{
    // launch() uses the default fixture, sample-templates, so the seeded library has two photos
    // and one template.
    launch();
    EXPECT_TRUE(application->bridge->isSeeded());
    EXPECT_EQ(get(QStringLiteral("/health")).json(),
        (nlohmann::json { { "ok", true }, { "seeded", true }, { "fixture", "sample-templates" } }));

    const auto first = state();
    // ASSERT, because the lines that follow index into these arrays.
    ASSERT_EQ(first["library"]["projects"].size(), 2u);
    EXPECT_EQ(first["library"]["projects"][0]["name"], "Studio sneaker");
    ASSERT_EQ(first["library"]["templates"].size(), 1u);
    const auto look = first["library"]["templates"][0];
    EXPECT_EQ(look["name"], "Studio white");
    EXPECT_EQ(look["recipe"]["background"], "white");
    EXPECT_EQ(look["recipe"]["shadow"], 0.4);
    // Dates count seconds from 2001, as the library's files do: a photo made today lies
    // between 2020 and 2100 on that scale.
    const double created = first["library"]["projects"][0]["created"].get<double>();
    // 6.0e8 seconds is about 19 years, so the lower bound falls in 2020.
    EXPECT_GT(created, 6.0e8);
    EXPECT_LT(created, 3.2e9);
    EXPECT_EQ(first["ready"], true);
    EXPECT_EQ(first["busy"], false);
    // When the store has no error, it is reported as an empty string, not as null.
    EXPECT_EQ(first["error"], "");
    // The isSynced hook always answers false, so storage reads as the device.
    EXPECT_EQ(first["storage"], "device");
    EXPECT_EQ(first["documents"], "granted");
    EXPECT_EQ(first["exports"], nlohmann::json::array());
    EXPECT_EQ(first["attention"], nlohmann::json::array());
    EXPECT_EQ(first["permissionRequests"], nlohmann::json::array());

    // A second launch over the same folder imports nothing and adds no template.
    launch();
    const auto second = state();
    EXPECT_EQ(second["library"]["projects"], first["library"]["projects"]);
    EXPECT_EQ(second["library"]["templates"], first["library"]["templates"]);
}

TEST_F(CorviaFixtureBridgeTest, StateListsAttentionUpperCaseAndSortedAndPermissionsByIdentifier)
{
    // The sample-shop fixture supplies the photos that the two walls join.
    launch(QStringLiteral("sample-shop"));
    // Two bare walls beside the samples: a batch cut-out fails for exactly those two.
    finish(application->store->importPhotos(
        { PhotoImport::data("Wall 1", blankWall()), PhotoImport::data("Wall 2", blankWall()) }));
    // all collects every photo for the batch; walls keeps only the two walls, as text, to compare
    // against the attention list.
    QSet<QUuid> all;
    QStringList walls;
    for (const auto& photo : application->store->library().projects) {
        all << photo.id;
        if (photo.name.startsWith("Wall"))
            walls << Platform::uuidText(photo.id);
    }
    EditRecipe cutOut;
    cutOut.background = PhotoBackground::transparent;
    // Replacing every recipe with a transparent background asks for a cut-out of each photo.
    finish(application->store->edit(all, RecipeChange::replace(cutOut)));
    // Both the permission request and the opened settings are recorded by the fixture permissions.
    // The state reports them by identifier, such as "screen-recording".
    drive(application->permissions->request(SystemPermission::camera));
    application->permissions->openSystemSettings(SystemPermission::screenRecording);

    const auto reported = state();
    // Sorting here makes the expectation independent of import order, matching the sorted list the
    // bridge reports.
    walls.sort();
    EXPECT_EQ(reported["attention"], nlohmann::json::array({ walls[0].toStdString(), walls[1].toStdString() }));
    EXPECT_EQ(reported["permissionRequests"], nlohmann::json::array({ "camera" }));
    EXPECT_EQ(reported["openedSettings"], nlohmann::json::array({ "screen-recording" }));
}

TEST_F(CorviaFixtureBridgeTest, AssetHandsOutOnlyFilesNamedByAUuidInsideAssets)
{
    launch();
    const QString asset = application->store->library().projects.at(0).originalAsset;
    // chopped(4) drops the four characters of ".png". The bridge must serve the UUID stem in
    // either case, while the extension has to stay lower case.
    const QString upperStem = asset.chopped(4).toUpper() + ".png";
    const QString lowerStem = asset.chopped(4).toLower() + ".png";
    // A file beside the library that a path outside Assets would reach.
    Platform::testing::writeFile(application->root + "/a.png", "outside");

    const auto found = get("/asset?name=" + asset);
    EXPECT_EQ(found.status, 200);
    EXPECT_TRUE(found.body.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(get("/asset?name=" + lowerStem).body, found.body);
    EXPECT_EQ(get("/asset?name=" + upperStem).body, found.body);

    // Refused: a name that is not a UUID, an upper-case extension, a braced UUID, plain and
    // URL-encoded traversal, a stem with no extension, and an empty name. All give 400, not 404.
    for (const QString& name : { QStringLiteral("x.png"), asset.chopped(4) + ".PNG", "{" + asset.chopped(4) + "}.png",
             QStringLiteral("../a.png"), QStringLiteral("..%2Fa.png"), asset.chopped(4), QString() }) {
        const auto refused = get("/asset?name=" + name);
        EXPECT_EQ(refused.status, 400) << name.toStdString();
        EXPECT_EQ(refused.error(), "Invalid asset") << name.toStdString();
    }
    // A well-formed name with no file behind it gets 404 with some error, not the 400 for bad
    // names.
    const auto missing = get("/asset?name=" + Platform::uuidText(QUuid::createUuid()) + ".png");
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(missing.error().empty());
}

TEST_F(CorviaFixtureBridgeTest, ExportHandsOutExportedFilesByIndexOnly)
{
    launch();
    // One export gives the index range [0, 0].
    finish(application->store->exportPhotos({ firstPhoto() }, PhotoExportFormat::png));
    ASSERT_EQ(application->store->exports().size(), 1);

    const auto exported = get(QStringLiteral("/export?index=0"));
    EXPECT_EQ(exported.status, 200);
    EXPECT_EQ(exported.body, Platform::testing::readFile(application->store->exports().at(0)));
    // section('/', -1) keeps the part after the last slash: the state lists exports by file name
    // only.
    EXPECT_EQ(state()["exports"],
        nlohmann::json::array({ application->store->exports().at(0).section('/', -1).toStdString() }));

    // -1 is below the range and 1 equals the count; "x" and an empty value are not numbers. All
    // four get the same 404.
    for (const QString& index : { QStringLiteral("-1"), QStringLiteral("1"), QStringLiteral("x"), QString() }) {
        const auto refused = get("/export?index=" + index);
        EXPECT_EQ(refused.status, 404) << index.toStdString();
        EXPECT_EQ(refused.error(), "Export unavailable") << index.toStdString();
    }
    // Removing the file leaves index 0 in range, so the 404 comes from the failed read and carries
    // another error.
    QFile::remove(application->store->exports().at(0));
    const auto gone = get(QStringLiteral("/export?index=0"));
    EXPECT_EQ(gone.status, 404);
    EXPECT_NE(gone.error(), "Export unavailable");
}

TEST_F(CorviaFixtureBridgeTest, ProcessingSetsTheCountdownStrictly)
{
    // No fixture, so this test needs no seeded photos, only the countdown.
    launch(std::nullopt);
    auto& processor = *application->processor;
    struct Case {
        nlohmann::json failAfter;
        int status;
        std::optional<qint64> countdown;
    };
    // Values below 1 become 1 (0.5, 0 and -7), fractions are cut toward zero (3.9 gives 3), and a
    // numeric string is read ("4"). NaN, infinity and ±1e300 are refused. The last double rounds
    // to 2^63, one past the largest qint64, so it is refused too.
    const std::vector<Case> cases {
        { 2, 200, 2 },
        { 0.5, 200, 1 },
        { 0, 200, 1 },
        { -7, 200, 1 },
        { 3.9, 200, 3 },
        { "4", 200, 4 },
        { "NaN", 400, std::nullopt },
        { "inf", 400, std::nullopt },
        { 1e300, 400, std::nullopt },
        { -1e300, 400, std::nullopt },
        { 9223372036854775807.0, 400, std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.failAfter.dump());
        // Cleared before each case, so a refused value shows as no countdown instead of the
        // previous case's one.
        processor.setFailureCountdown(std::nullopt);
        // failAfter travels in the JSON body here; the next test also sends it in the query.
        const auto reply = post(QStringLiteral("/processing"), { { "failAfter", test.failAfter } });
        EXPECT_EQ(reply.status, test.status);
        if (test.status == 400) {
            EXPECT_EQ(reply.error(), "Invalid failAfter");
        }
        EXPECT_EQ(processor.failureCountdown(), test.countdown);
    }
}

TEST_F(CorviaFixtureBridgeTest, FailAfterAndHoldSteerTheStoresBackgroundRemovals)
{
    launch(QStringLiteral("sample-shop"));
    const QUuid photo = firstPhoto();
    const QString noSubject = PhotoError::noSubject().errorDescription();

    // Each removal below needs a cut-out the photo does not have yet.
    const QUuid second = application->store->library().projects.at(1).id;
    // With a countdown of 2, the first removal below succeeds and the second fails with the
    // no-subject error.
    EXPECT_EQ(post(QStringLiteral("/processing"), { { "failAfter", 2 } }).status, 200);
    finish(application->store->removeBackground(photo));
    EXPECT_EQ(state()["error"], "");
    finish(application->store->removeBackground(second));
    EXPECT_EQ(state()["error"], noSubject.toStdString());
    // The error is cleared, so the next check sees only the next failure.
    application->store->setErrorMessage(std::nullopt);

    // Sent in the query with an empty body: 0.5 becomes a countdown of 1, so the very next removal
    // fails.
    EXPECT_EQ(sendToBridge(port, QStringLiteral("/processing?failAfter=0.5"), QByteArray()).status, 200);
    finish(application->store->removeBackground(second));
    EXPECT_EQ(state()["error"], noSubject.toStdString());
    application->store->setErrorMessage(std::nullopt);

    // Cancelling the operation ends a held call as cancelled, not as a failure.
    EXPECT_EQ(post(QStringLiteral("/processing"), { { "hold", true } }).json(), (nlohmann::json { { "ok", true } }));
    const auto cancelled = application->store->removeBackground(second);
    // /processing reports held once the processor is parked on the call; until then the store may
    // not yet be busy.
    waitUntil([&] { return get(QStringLiteral("/processing")).json().value("held", false); });
    EXPECT_EQ(state()["busy"], true);
    application->store->cancel();
    finish(cancelled);
    EXPECT_FALSE(application->processor->isHeld());
    EXPECT_EQ(state()["error"], "");
    EXPECT_EQ(state()["notice"], PhotoStore::cancelledNotice().toStdString());

    // This time the held call is released instead of cancelled, so it completes and the cut-out is
    // applied.
    post(QStringLiteral("/processing"), { { "hold", true } });
    const auto held = application->store->removeBackground(second);
    waitUntil([&] { return get(QStringLiteral("/processing")).json().value("held", false); });
    EXPECT_EQ(post(QStringLiteral("/processing"), { { "release", true } }).status, 200);
    finish(held);
    EXPECT_EQ(get(QStringLiteral("/processing")).json()["held"], false);
    EXPECT_EQ(state()["error"], "");
    // Proof that the released call ran to its end: the second photo now has a transparent
    // background.
    EXPECT_EQ(application->store->project(second)->edit.recipe.background, PhotoBackground::transparent);
}

TEST_F(CorviaFixtureBridgeTest, CopyTakesTheIdentifierFromTheBodyOrTheQuery)
{
    launch(QStringLiteral("sample-shop"));
    const auto copied = post(QStringLiteral("/copy"), { { "projectID", firstPhotoText().toStdString() } });
    EXPECT_EQ(copied.json(), (nlohmann::json { { "ok", true } }));
    // The query form takes a lower-case identifier as well.
    EXPECT_EQ(sendToBridge(port, "/copy?projectID=" + firstPhotoText().toLower(), QByteArray()).status, 200);
    // An identifier of no photo copies nothing and still succeeds.
    EXPECT_EQ(post(QStringLiteral("/copy"), { { "projectID", Platform::uuidText(QUuid::createUuid()).toStdString() } })
                  .status,
        200);
    EXPECT_EQ(state()["error"], "");

    // Refused: a missing identifier, one that is not a UUID, and a braced UUID. Each gets 400
    // "Invalid photo".
    for (const nlohmann::json& fields : { nlohmann::json::object(), nlohmann::json { { "projectID", "photo" } },
             nlohmann::json { { "projectID", "{" + firstPhotoText().toStdString() + "}" } } }) {
        const auto refused = post(QStringLiteral("/copy"), fields);
        EXPECT_EQ(refused.status, 400) << fields.dump();
        EXPECT_EQ(refused.error(), "Invalid photo") << fields.dump();
    }
}

TEST_F(CorviaFixtureBridgeTest, BackgroundStartsTheImportAndRepliesAtOnce)
{
    launch(QStringLiteral("sample-shop"));
    const std::string id = firstPhotoText().toStdString();
    const QByteArray logo = productPhoto("PNG", QSize(64, 48));
    const std::string data = logo.toBase64().toStdString();
    const auto before = application->store->library();

    // Each of these gets the same "Invalid image" error: missing data, a missing or malformed
    // identifier, a line break inside the base64 text, an extra padding character, and padding in
    // the middle.
    for (const nlohmann::json& fields : {
             nlohmann::json { { "data", data } },
             nlohmann::json { { "projectID", id } },
             nlohmann::json { { "projectID", "x" }, { "data", data } },
             nlohmann::json { { "projectID", id }, { "data", data.substr(0, 40) + "\n" + data.substr(40) } },
             nlohmann::json { { "projectID", id }, { "data", data + "=" } },
             nlohmann::json { { "projectID", id }, { "data", "AB=C" } },
         }) {
        const auto refused = post(QStringLiteral("/background"), fields);
        EXPECT_EQ(refused.status, 400) << fields.dump().substr(0, 80);
        EXPECT_EQ(refused.error(), "Invalid image");
    }
    // Refused requests never reached the store: the library is exactly as before.
    EXPECT_EQ(application->store->library(), before);

    // Hold the cut-out a background picture needs, so the store stays busy meanwhile.
    application->processor->holdNext();
    const nlohmann::json picture { { "projectID", id }, { "data", data } };
    // The reply comes before the held cut-out ends, since the bridge only starts the import.
    EXPECT_EQ(post(QStringLiteral("/background"), picture).json(), (nlohmann::json { { "ok", true } }));
    waitUntil([&] { return application->processor->isHeld(); });
    const auto busy = state();
    EXPECT_EQ(busy["busy"], true);
    // The bridge accepts this second request while the store is busy; the store then drops it, as
    // the check on logoAsset shows.
    EXPECT_EQ(
        post(QStringLiteral("/background"), { { "projectID", id }, { "data", data }, { "logo", true } }).status, 200);
    // Releasing the held call lets the first picture finish; whenIdle then waits for the store to
    // settle.
    application->processor->release();
    drive(application->store->whenIdle());

    const auto recipe = application->store->library().projects.at(0).edit.recipe;
    EXPECT_EQ(recipe.background, PhotoBackground::image);
    // The logo sent while busy was refused by the store and changed nothing.
    EXPECT_EQ(recipe.logoAsset, std::nullopt);
    EXPECT_EQ(state()["error"], "");
}

// Requests already handed to the bridge's handlers when the bridge goes away: the GUI thread is
// kept from serving them until the bridge is gone, then lets them through.
TEST_F(CorviaFixtureBridgeTest, RequestsReachingAGoneBridgeAreAnsweredWithoutIt)
{
    launch(QStringLiteral("sample-shop"));
    const std::string id = firstPhotoText().toStdString();
    const std::string image = productPhoto("PNG", QSize(64, 48)).toBase64().toStdString();
    const auto before = application->store->library();
    struct Case {
        QString target;
        std::optional<nlohmann::json> fields;
        int status;
        std::string error;
    };
    // The GET routes answer 500 without the bridge. The POST routes still answer 200 with no
    // error, and the final library check shows they changed nothing.
    const std::vector<Case> cases {
        { "/health", std::nullopt, 500, "Fixture bridge unavailable" },
        { "/state", std::nullopt, 500, "Fixture bridge unavailable" },
        { "/asset?name=" + firstPhotoText() + ".png", std::nullopt, 500, "Fixture bridge unavailable" },
        { "/export?index=0", std::nullopt, 500, "Fixture bridge unavailable" },
        { "/copy", nlohmann::json { { "projectID", id } }, 200, "" },
        { "/background", nlohmann::json { { "projectID", id }, { "data", image } }, 200, "" },
    };
    // One slot per case, each written only by its own thread; an empty slot means that client has
    // no reply yet.
    std::vector<std::optional<Reply>> replies(cases.size());
    std::vector<std::thread> clients;
    for (size_t index = 0; index < cases.size(); ++index) {
        clients.emplace_back([&, index] {
            HTTPKit::HTTPClientOptions options;
            // Proxies are off, so the loopback request goes straight to the bridge.
            options.useProxies = false;
            HTTPKit::HTTPRequest request;
            request.url = QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(cases[index].target);
            if (cases[index].fields)
                request.body = jsonBody(*cases[index].fields);
            const auto result = HTTPKit::HTTPClient(options).send(request);
            const auto* response = std::get_if<HTTPKit::HTTPResponse>(&result);
            // A transport failure still fills the slot with a default Reply, so the wait below
            // always ends.
            replies[index] = response ? Reply { response->status, response->body.value_or(QByteArray()) } : Reply {};
        });
    }
    // Long enough for every request to be read and its handler to queue its call to this thread.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The bridge is destroyed while the handlers' calls are still queued for this thread.
    application->bridge.reset();
    waitUntil([&] {
        return std::all_of(replies.begin(), replies.end(), [](const auto& reply) { return reply.has_value(); });
    });
    // Every slot is filled before the threads are joined, so the joins do not wait on a reply.
    for (auto& client : clients)
        client.join();
    for (size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].target.toStdString());
        EXPECT_EQ(replies[index]->status, cases[index].status);
        EXPECT_EQ(replies[index]->error(), cases[index].error);
    }
    // Once the store is idle, the library matches the snapshot: the copy and background requests
    // that outlived the bridge changed nothing.
    drive(application->store->whenIdle());
    EXPECT_EQ(application->store->library(), before);
}

// curl's output for a request to the bridge, run while the event loop keeps serving it.
QByteArray curl(quint16 port, const QString& target, const QStringList& options = {})
{
    // Only the body comes back. --silent hides progress, and without --write-out there is no
    // status code in the output.
    QProcess process;
    process.start(QStringLiteral("curl"),
        // curl gives up well before the wait below does.
        QStringList {
            QStringLiteral("--silent"), QStringLiteral("--max-time"), QString::number(hangCeilingMilliseconds / 2000) }
            + options + QStringList { QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(target) });
    // The state is polled instead of blocking in waitForFinished, because the bridge serving this
    // request runs in this process.
    waitUntil([&] { return process.state() == QProcess::NotRunning; });
    return process.readAllStandardOutput();
}

// As the application starts in test mode: the library placed under the test data folder, and
// the test process polling /health with curl while the start sequence is still running.
TEST_F(CorviaFixtureBridgeTest, TestModeLibraryIsSeededWhileTheTestProcessPolls)
{
    port = unusedLoopbackPort();
    QProcessEnvironment environment = ::environment(QString::number(port), QStringLiteral("sample-templates"));
    // Test mode and a data folder make LibraryPlacement put the library under base/data, and the
    // ASSERT below checks that the placement reports isZuzezev.
    environment.insert(QStringLiteral("TREVIK_UI_TEST_MODE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TREVIK_DATA_DIR"), base.path() + QStringLiteral("/data"));
    const LibraryPlacement placement(environment, base.path(), base.path() + QStringLiteral("/tmp"));
    ASSERT_TRUE(placement.isZuzezev);

    auto processor = std::make_shared<FixturePhotoProcessor>(std::make_shared<PhotoProcessor>());
    auto permissions = std::make_shared<PermissionKit::FixturePermissions>(std::map<SystemPermission, PermissionState> {
        { SystemPermission::documentsFolder, PermissionState::granted } });
    // This store uses the placement's folders as given, without the uncoordinated and unsynced
    // settings of the Application helper.
    PhotoStore store(
        std::make_shared<PhotoLibraryFolder>(PhotoLibraryFolder::Locations { placement.library, placement.exports }),
        processor, permissions, nullptr, std::make_shared<Observability::NoopObservability>());
    // The bridge is declared after the store, so it is destroyed first at the end of the test.
    CorviaFixtureBridge bridge(
        store, placement.library, environment, processor, permissions, [] { return SamplePhotos::shared().load(); });
    // The start task is kept unfinished, so curl polls /health while the start sequence is still
    // running.
    QCoro::Task<> starting = bridge.start();

    nlohmann::json health;
    waitUntil([&] {
        const QByteArray reply = curl(port, QStringLiteral("/health"));
        // Parsing with exceptions off: an empty or partial reply becomes a discarded value, not an
        // object, and polling goes on.
        health = nlohmann::json::parse(reply.begin(), reply.end(), nullptr, false);
        return health.is_object() && health.value("seeded", false);
    });
    EXPECT_EQ(health, (nlohmann::json { { "ok", true }, { "seeded", true }, { "fixture", "sample-templates" } }));
    // The start sequence is finished only once health has reported the seed.
    drive(std::move(starting));

    const QByteArray stateText = curl(port, QStringLiteral("/state"));
    const auto state = nlohmann::json::parse(stateText.begin(), stateText.end(), nullptr, false);
    ASSERT_TRUE(state.is_object());
    EXPECT_EQ(state["library"]["projects"].size(), 2u);
    EXPECT_EQ(state["library"]["templates"][0]["name"], "Studio white");
    const QString asset = QString::fromStdString(state["library"]["projects"][0]["originalAsset"].get<std::string>());
    // The asset named in the state exists as a file under the placement's library.
    EXPECT_TRUE(QFile::exists(LibraryLayout { placement.library }.assetFile(asset)));
    EXPECT_TRUE(curl(port, "/asset?name=" + asset).startsWith("\x89PNG\r\n\x1a\n"));
    // curl's --data sends a form content type, yet the bridge still reads the body as JSON and
    // replies ok.
    EXPECT_EQ(
        curl(port, QStringLiteral("/copy"),
            { QStringLiteral("--data"),
                QStringLiteral("{\"projectID\":\"%1\"}").arg(Platform::uuidText(store.library().projects.at(0).id)) }),
        R"({"ok":true})");
    // The copy must settle before the store and bridge go out of scope.
    drive(store.whenIdle());
}

} // namespace
