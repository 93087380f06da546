/*
 * Serves an HTTP bridge on a loopback port for interface tests. start() reads the port from the
 * environment, registers the routes, starts the server, loads the store, and seeds sample photos
 * or a template when the fixture asks for them. Each route that touches the store does its work on
 * the GUI thread through onGuiThread, which holds the bridge by QPointer and passes null once the
 * bridge is destroyed; the handler then answers "unavailable". Slower work, such as turning the
 * library into JSON or reading asset and export files, runs on a pool thread after the GUI-thread
 * step has only copied data or chosen what to read.
 */
#include "CorviaFixtureBridge.h"

#include "AwaitWhileAlive.h"
#include "DecimalInteger.h"
#include "FixturePermissions.h"
#include "FixturePhotoProcessor.h"
#include "LibraryLayout.h"
#include "LoopbackHTTPServer.h"
#include "MainThread.h"
#include "PhotoStore.h"
#include "PosixFiles.h"
#include "UuidText.h"

#include <QPointer>
#include <QPromise>

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

namespace corvia {

namespace {

using AXFixtureBridge::BridgeRequest;
using AXFixtureBridge::BridgeResponse;
using PermissionKit::SystemPermission;

// Environment variables: the port to listen on, and the name of the fixture to seed.
const QString fixturePortVariable = QStringLiteral("TREVIK_AX_FIXTURE_PORT");
const QString fixtureVariable = QStringLiteral("TREVIK_AX_FIXTURE");
const QString sampleShop = QStringLiteral("sample-shop");
const QString sampleTemplates = QStringLiteral("sample-templates");

// The reply a route gives when the bridge is gone by the time its GUI-thread work runs.
BridgeResponse unavailable()
{
    return BridgeResponse::error(QStringLiteral("Fixture bridge unavailable"), 500);
}

// What GET /state reports, copied on the GUI thread so that the reply is built off it. The
// library's lists are shared, not copied, so taking it is cheap however large it is.
struct StateSnapshot {
    PhotoLibrary library;
    bool busy = false;
    QString error;
    QString notice;
    QStringList exports;
    QList<QUuid> attention;
    // Any location other than device is reported under the single other storage name.
    PhotoLibraryLocation location = PhotoLibraryLocation::device;
    bool ready = false;
    // Sent as an empty string when the store has no answer yet.
    std::optional<PermissionKit::PermissionState> documents;
    // Both lists stay empty unless the bridge was given scripted permissions.
    std::vector<SystemPermission> permissionRequests;
    std::vector<SystemPermission> openedSettings;
};

nlohmann::json permissionList(const std::vector<SystemPermission>& permissions)
{
    // Each permission by its text name, in the order recorded.
    auto list = nlohmann::json::array();
    for (const SystemPermission permission : permissions)
        list.push_back(toString(permission).toStdString());
    return list;
}

BridgeResponse stateReply(const StateSnapshot& state)
{
    nlohmann::json library;
    // Serializing the library can throw; the message then becomes a 500 and no part of the state
    // is sent.
    try {
        library = nlohmann::json(state.library);
    } catch (const std::exception& error) {
        return BridgeResponse::error(QString::fromUtf8(error.what()), 500);
    }
    auto exports = nlohmann::json::array();
    // Only the part after the last '/' is sent; a path without '/' is sent whole.
    for (const QString& path : state.exports)
        exports.push_back(path.section(QLatin1Char('/'), -1).toStdString());
    QStringList attentionTexts;
    for (const QUuid& id : state.attention)
        attentionTexts << Platform::uuidText(id);
    // Sorted by text so the order is the same on every call, whatever order the ids came in.
    attentionTexts.sort();
    auto attention = nlohmann::json::array();
    for (const QString& id : attentionTexts)
        attention.push_back(id.toStdString());
    return BridgeResponse::ok({
        { "library", std::move(library) },
        { "busy", state.busy },
        { "error", state.error.toStdString() },
        { "notice", state.notice.toStdString() },
        { "exports", std::move(exports) },
        { "attention", std::move(attention) },
        { "storage", state.location == PhotoLibraryLocation::device ? "device" : "iCloud" },
        { "ready", state.ready },
        { "documents", state.documents ? toString(*state.documents).toStdString() : std::string() },
        { "permissionRequests", permissionList(state.permissionRequests) },
        { "openedSettings", permissionList(state.openedSettings) },
    });
}

// The whole file as the reply's body, or the read error's text with status 404. The first
// of `paths` that exists is read (the first of all when none does).
BridgeResponse fileReply(const QStringList& paths)
{
    // `paths` must not be empty. When none exists, front() is read anyway and its read error
    // becomes the 404.
    const auto existing = std::find_if(
        paths.begin(), paths.end(), [](const QString& path) { return CloudDriveKit::PosixFiles::exists(path); });
    const QString& path = existing != paths.end() ? *existing : paths.front();
    try {
        BridgeResponse response;
        response.contentType = QStringLiteral("application/octet-stream");
        // The whole file is read into memory at once.
        response.body = CloudDriveKit::PosixFiles::readWholeFile(path);
        return response;
    } catch (const std::exception& error) {
        return BridgeResponse::error(QString::fromUtf8(error.what()), 404);
    }
}

// Standard base64 and nothing else: the alphabet, padded to whole groups of four, "=" only as
// the padding, no line breaks or blanks.
std::optional<QByteArray> strictBase64(const QString& text)
{
    // "QQ==" passes: its size is 4, each '=' is in the last two places, and the last character is
    // '='. "Q=Q=" fails, because its first '=' is at index 1, before size - 2. An empty text
    // passes and yields empty bytes.
    const qsizetype size = text.size();
    if (size % 4 != 0)
        return std::nullopt;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
            || c == u'+' || c == u'/';
        const bool padding = c == u'=' && i >= size - 2 && text[size - 1] == u'=';
        if (!letter && !padding)
            return std::nullopt;
    }
    // toLatin1 loses nothing here, since every character has been checked to be ASCII.
    return QByteArray::fromBase64(text.toLatin1());
}

// Runs `work` on the GUI thread with the bridge, or with null when the bridge is gone by then,
// and gives its result to the caller on the server's thread.
template <typename Work>
auto onGuiThread(QPointer<CorviaFixtureBridge> bridge, Work work)
    -> QFuture<std::invoke_result_t<Work, CorviaFixtureBridge*>>
{
    using Result = std::invoke_result_t<Work, CorviaFixtureBridge*>;
    // The promise is shared with the queued task so it outlives this call, and it is started
    // before the task is queued.
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    // bridge.data() is read when the task runs, not when it is queued, so `work` sees whether the
    // bridge still exists at that moment.
    Platform::runOnMainThread([promise, bridge, work] {
        try {
            // addResult needs a value, so `work` must return one; a void `work` does not fit here.
            promise->addResult(work(bridge.data()));
        } catch (...) {
            // An exception from `work` reaches the caller's future instead of leaving the GUI
            // thread's task.
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// The reply, or the file to read for it off the GUI thread (the first of these paths that exists).
using ReplyOrFile = std::variant<BridgeResponse, QStringList>;

QFuture<BridgeResponse> replyOrRead(QFuture<ReplyOrFile> decided)
{
    // An async continuation: a chosen file is read on a pool thread, never the GUI thread, while a
    // ready reply passes straight through.
    return decided.then(QtFuture::Launch::Async, [](const ReplyOrFile& decision) {
        if (const auto* reply = std::get_if<BridgeResponse>(&decision))
            return *reply;
        return fileReply(std::get<QStringList>(decision));
    });
}

} // namespace

CorviaFixtureBridge::CorviaFixtureBridge(PhotoStore& store, QString root, QProcessEnvironment environment,
    std::shared_ptr<FixturePhotoProcessor> processor, std::shared_ptr<PermissionKit::FixturePermissions> permissions,
    SampleLoader samples, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_root(std::move(root))
    , m_environment(std::move(environment))
    , m_processor(std::move(processor))
    , m_permissions(std::move(permissions))
    , m_samples(std::move(samples))
{
}

CorviaFixtureBridge::~CorviaFixtureBridge() = default;

std::optional<quint16> CorviaFixtureBridge::port(const QString& text)
{
    // Accepts only a decimal value from 0 to 65535; "-0" passes as 0.
    const auto value = Platform::parseDecimalInteger(text);
    if (!value || *value < 0 || *value > std::numeric_limits<quint16>::max())
        return std::nullopt;
    if (text.startsWith(QLatin1Char('-')) && *value != 0)
        return std::nullopt;
    return quint16(*value);
}

QFuture<quint16> CorviaFixtureBridge::ready() const
{
    return m_server->ready();
}

QCoro::Task<> CorviaFixtureBridge::start()
{
    // A second call while a server exists does nothing.
    if (m_server)
        co_return;
    const auto port = CorviaFixtureBridge::port(m_environment.value(fixturePortVariable));
    // Without a valid port the bridge stays off, and start() returns without loading the store.
    if (!port)
        co_return;
    try {
        // A server that cannot be created throws; its message becomes the store's error, and the
        // bridge stays off.
        m_server = std::make_unique<AXFixtureBridge::LoopbackHTTPServer>(*port);
    } catch (const std::exception& error) {
        m_store.setErrorMessage(QString::fromUtf8(error.what()));
        co_return;
    }
    // Routes are registered before start() is called on the server.
    registerRoutes();
    m_server->start();

    // Each wait resumes only while the bridge exists.
    QFuture<void> loading = futureOf(m_store.load());
    auto loaded = awaitWhileAlive(this, loading);
    co_await loaded;

    const QString fixture = m_environment.value(fixtureVariable);
    const bool samples = fixture == sampleShop || fixture == sampleTemplates;
    // Samples are imported only for the two sample fixtures, only into an empty library, and only
    // when the store is ready after loading. whenIdle is awaited so the template step below runs
    // after the import.
    if (samples && m_store.library().projects.isEmpty() && m_store.isReady()) {
        QList<PhotoImport> items;
        try {
            QFuture<QList<PhotoImport>> reading = m_samples();
            auto read = awaitWhileAlive(this, reading);
            items = co_await read;
        } catch (const std::exception& error) {
            m_store.setErrorMessage(QString::fromUtf8(error.what()));
            co_return;
        }
        m_store.importPhotos(items);
        QFuture<void> importing = futureOf(m_store.whenIdle());
        auto imported = awaitWhileAlive(this, importing);
        co_await imported;
    }
    // sample-templates adds one template on top of the samples, again only when there is none yet
    // and the store is ready.
    if (fixture == sampleTemplates && m_store.library().templates.isEmpty() && m_store.isReady()) {
        EditRecipe look;
        look.background = PhotoBackground::white;
        look.shadow = 0.4;
        m_store.saveTemplate(QStringLiteral("Studio white"), look);
        QFuture<void> saving = futureOf(m_store.whenIdle());
        auto saved = awaitWhileAlive(this, saving);
        co_await saved;
    }
    const auto documents = m_store.documentsAccess();
    // Reported by /health. It is true when seeding ends with a ready store, or when the store is
    // not ready because Documents access was refused. An early return above, or a not-ready store
    // with no documents answer or with access granted, leaves it false.
    m_seeded = m_store.isReady() || (documents && *documents != PermissionKit::PermissionState::granted);
}

void CorviaFixtureBridge::registerRoutes()
{
    using Method = QString;
    const Method get = QStringLiteral("GET");
    const Method post = QStringLiteral("POST");
    // Handlers capture this QPointer, never `this`, so a request after the bridge is destroyed
    // gets "unavailable". The two /processing routes capture the processor instead and do not go
    // through the GUI thread.
    QPointer<CorviaFixtureBridge> bridge(this);

    m_server->registerRoute(get, QStringLiteral("/health"), [bridge](const BridgeRequest&) {
        return onGuiThread(bridge, [](CorviaFixtureBridge* self) {
            if (!self)
                return unavailable();
            // Reports "empty" when the variable is absent; a variable that is set but empty
            // reports an empty name.
            const auto fixture = self->m_environment.contains(fixtureVariable)
                ? self->m_environment.value(fixtureVariable)
                : QStringLiteral("empty");
            return BridgeResponse::ok({ { "seeded", self->m_seeded }, { "fixture", fixture.toStdString() } });
        });
    });

    m_server->registerRoute(get, QStringLiteral("/state"), [bridge](const BridgeRequest&) {
        // Only copies are taken on the GUI thread. The permission lists start empty in the
        // aggregate and are filled just below when scripted permissions exist.
        auto taken = onGuiThread(bridge, [](CorviaFixtureBridge* self) -> std::optional<StateSnapshot> {
            if (!self)
                return std::nullopt;
            const PhotoStore& store = self->m_store;
            StateSnapshot state {
                store.library(),
                store.isBusy(),
                store.errorMessage().value_or(QString()),
                store.notice().value_or(QString()),
                store.exports(),
                store.needsAttention().values(),
                store.storageStatus().location,
                store.isReady(),
                store.documentsAccess(),
                {},
                {},
            };
            if (self->m_permissions) {
                state.permissionRequests = self->m_permissions->requests();
                state.openedSettings = self->m_permissions->openedSettings();
            }
            return state;
        });
        // The library is turned into JSON here rather than on the GUI thread.
        return taken.then(QtFuture::Launch::Async,
            [](const std::optional<StateSnapshot>& state) { return state ? stateReply(*state) : unavailable(); });
    });

    m_server->registerRoute(get, QStringLiteral("/asset"), [bridge](const BridgeRequest& request) {
        const QString name = request.query.value(QStringLiteral("name"));
        return replyOrRead(onGuiThread(bridge, [name](CorviaFixtureBridge* self) -> ReplyOrFile {
            if (!self)
                return unavailable();
            // Only a UUID name with the lower-case extension: nothing outside Assets is read.
            if (!LibraryLayout::isAssetName(name))
                return BridgeResponse::error(QStringLiteral("Invalid asset"), 400);
            // Names are accepted in either case, as the library's readers accept them, but the
            // library writes them in upper case and this file system tells the cases apart.
            const LibraryLayout layout { self->m_root };
            // chopped(4) drops ".png", leaving the UUID text that isAssetName accepted; the text
            // rebuilt from it is the library's own form of the name.
            const QString canonical = Platform::uuidText(*LibraryLayout::uuid(QStringView(name).chopped(4)));
            // The name as asked is tried first. For a name already in the library's form, both
            // paths are the same file.
            return QStringList { layout.assetFile(name), layout.assetFile(canonical + QStringLiteral(".png")) };
        }));
    });

    m_server->registerRoute(get, QStringLiteral("/export"), [bridge](const BridgeRequest& request) {
        // Parsed before the GUI-thread step; an index that does not parse gets the 404 there.
        const auto index = Platform::parseDecimalInteger(request.query.value(QStringLiteral("index")));
        return replyOrRead(onGuiThread(bridge, [index](CorviaFixtureBridge* self) -> ReplyOrFile {
            if (!self)
                return unavailable();
            const QStringList& exports = self->m_store.exports();
            if (!index || *index < 0 || *index >= exports.size())
                return BridgeResponse::error(QStringLiteral("Export unavailable"), 404);
            // The export file itself is read later, on a pool thread, in replyOrRead.
            return QStringList { exports.at(qsizetype(*index)) };
        }));
    });

    m_server->registerRoute(post, QStringLiteral("/processing"),
        std::function<BridgeResponse(const BridgeRequest&)>([processor = m_processor](const BridgeRequest& request) {
            // Numbers are truncated toward zero and raised to at least 1: 2.7 gives 2, while 0 and
            // -5 give 1. NaN, infinities and values outside the 64-bit range are refused with 400.
            const auto failAfter = request.number(QStringLiteral("failAfter"));
            std::optional<qint64> countdown;
            if (failAfter) {
                // 2^63 itself is the first double past the 64-bit range.
                const double whole = std::trunc(*failAfter);
                if (!std::isfinite(whole) || whole < -0x1p63 || whole >= 0x1p63)
                    return BridgeResponse::error(QStringLiteral("Invalid failAfter"), 400);
                countdown = std::max<qint64>(qint64(whole), 1);
            }
            // The three settings are independent: one request may set a countdown, hold the next
            // job and release, in that order. An absent "hold" or "release" counts as false.
            if (countdown)
                processor->setFailureCountdown(countdown);
            if (request.boolean(QStringLiteral("hold")).value_or(false))
                processor->holdNext();
            if (request.boolean(QStringLiteral("release")).value_or(false))
                processor->release();
            return BridgeResponse::ok();
        }));

    m_server->registerRoute(get, QStringLiteral("/processing"),
        std::function<BridgeResponse(const BridgeRequest&)>([processor = m_processor](const BridgeRequest&) {
            // Answers from the processor directly, on the server's side, without the GUI thread.
            return BridgeResponse::ok({ { "held", processor->isHeld() } });
        }));

    m_server->registerRoute(post, QStringLiteral("/copy"), [bridge](const BridgeRequest& request) {
        // An invalid projectID is refused at once, without a hop to the GUI thread.
        const auto id = LibraryLayout::uuid(request.string(QStringLiteral("projectID")).value_or(QString()));
        if (!id)
            return QtFuture::makeReadyFuture(BridgeResponse::error(QStringLiteral("Invalid photo"), 400));
        auto promise = std::make_shared<QPromise<BridgeResponse>>();
        QFuture<BridgeResponse> replied = promise->future();
        promise->start();
        Platform::runOnMainThread([bridge, id = *id, promise] {
            // A bridge that is gone before the task runs still answers ok, unlike the routes that
            // answer "unavailable".
            if (!bridge) {
                promise->addResult(BridgeResponse::ok());
                promise->finish();
                return;
            }
            QFuture<void> copying = futureOf(bridge->m_store.copyPhotos({ id }));
            // A failed copy shows as the store's error; the reply is the same.
            copying.then(QtFuture::Launch::Sync, [promise](QFuture<void>) {
                promise->addResult(BridgeResponse::ok());
                promise->finish();
            });
        });
        return replied;
    });

    m_server->registerRoute(post, QStringLiteral("/background"), [bridge](const BridgeRequest& request) {
        const auto id = LibraryLayout::uuid(request.string(QStringLiteral("projectID")).value_or(QString()));
        // Absent data defaults to "-", which strictBase64 refuses, so a request without data gets
        // 400; an explicit empty string passes as empty image data.
        const auto data = strictBase64(request.string(QStringLiteral("data")).value_or(QStringLiteral("-")));
        if (!id || !data)
            return QtFuture::makeReadyFuture(BridgeResponse::error(QStringLiteral("Invalid image"), 400));
        // A "logo" of true chooses the logo overlay; when it is absent or false, the background
        // overlay is used.
        const auto overlay = request.boolean(QStringLiteral("logo")).value_or(false) ? PhotoStore::Overlay::logo
                                                                                     : PhotoStore::Overlay::background;
        return onGuiThread(bridge, [id = *id, data = *data, overlay](CorviaFixtureBridge* self) {
            // Started, not awaited: the outcome shows later in the store's state, and a store
            // that is busy refuses it without a word.
            if (self)
                self->m_store.importOverlay(data, id, overlay);
            return BridgeResponse::ok();
        });
    });
}

} // namespace corvia
