#include "ZuzezevFixtureBridge.h"

#include "HTTPParser.h"
#include "MainThread.h"

#include <QPromise>

namespace AXFixtureBridge {

// What the routes read on the GUI thread; they hold it weakly, so a request after the bridge is
// gone is answered as unavailable.
struct ZuzezevBridgeState {
    QString fixture;
    ZuzezevFixtureBridge::WindowsProvider windows;
    ZuzezevFixtureBridge::StateProvider state;
    ZuzezevFixtureBridge::SettledProvider settled;
    bool isSeeded = false;
    std::optional<QString> failure;
};

namespace {

BridgeResponse unavailable()
{
    return BridgeResponse::error(QStringLiteral("Fixture bridge unavailable"), 500);
}

// The reply `work` gives on the GUI thread, for a handler on the pool. A bridge that is gone
// by the time the GUI thread gets to it is answered as unavailable.
template <typename Work> QFuture<BridgeResponse> onMainThread(std::weak_ptr<ZuzezevBridgeState> bridge, Work work)
{
    auto promise = std::make_shared<QPromise<BridgeResponse>>();
    auto future = promise->future();
    promise->start();
    Platform::runOnMainThread([promise, bridge, work] {
        auto state = bridge.lock();
        promise->addResult(state ? work(*state) : unavailable());
        promise->finish();
    });
    return future;
}

nlohmann::json eventJSON(const BridgeEventLog::Event& event)
{
    auto payload = nlohmann::json::object();
    for (auto it = event.payload.constBegin(); it != event.payload.constEnd(); ++it)
        payload[it.key().toStdString()] = it.value().toStdString();
    return {
        { "seq", event.sequence },
        { "at", event.at.toUTC().toString(Qt::ISODate).toStdString() },
        { "name", event.name.toStdString() },
        { "payload", payload },
    };
}

} // namespace

ZuzezevFixtureBridge::ZuzezevFixtureBridge(const QString& fixture, std::optional<quint16> port, WindowsProvider windows,
    StateProvider state, SettledProvider settled)
    : m_state(std::make_shared<ZuzezevBridgeState>(
        ZuzezevBridgeState { fixture, std::move(windows), std::move(state), std::move(settled), false, std::nullopt }))
    , m_server(std::make_unique<LoopbackHTTPServer>(port))
{
    std::weak_ptr<ZuzezevBridgeState> bridge = m_state;
    m_server->registerRoute(QStringLiteral("GET"), QStringLiteral("/health"), [bridge](const BridgeRequest&) {
        return onMainThread(bridge, [](ZuzezevBridgeState& state) {
            nlohmann::json entries {
                { "seeded", state.isSeeded },
                // The application is asked only once its fixture is in place.
                { "settled", state.isSeeded && state.settled && state.settled() },
                { "fixture", state.fixture.toStdString() },
            };
            if (state.failure)
                entries["failure"] = state.failure->toStdString();
            return BridgeResponse::ok(entries);
        });
    });
    m_server->registerRoute(QStringLiteral("GET"), QStringLiteral("/state"), [bridge](const BridgeRequest&) {
        return onMainThread(bridge, [](ZuzezevBridgeState& state) {
            const auto windows = state.windows ? state.windows() : ZuzezevFixtureBridge::Windows {};
            auto members = state.state ? state.state() : nlohmann::json::object();
            if (!members.is_object())
                members = nlohmann::json::object();
            nlohmann::json visible = nlohmann::json::array();
            for (const auto& window : windows.visible)
                visible.push_back(window.toStdString());
            members["windows"] = visible;
            if (windows.key)
                members["keyWindow"] = windows.key->toStdString();
            return BridgeResponse::ok(members);
        });
    });
    m_server->registerRoute(
        QStringLiteral("GET"), QStringLiteral("/events"), [log = m_events](const BridgeRequest& request) {
            // A "since" that is missing or not a number returns the whole log.
            const auto since = HTTPParser::decimalInteger(request.query.value(QStringLiteral("since"))).value_or(0);
            auto events = nlohmann::json::array();
            for (const auto& event : log->since(since))
                events.push_back(eventJSON(event));
            return BridgeResponse::ok({ { "events", events } });
        });
    // Nothing else would start the server, and ready() waits for it.
    m_server->start();
}

ZuzezevFixtureBridge::~ZuzezevFixtureBridge() = default;

void ZuzezevFixtureBridge::setSeeded(bool seeded)
{
    m_state->isSeeded = seeded;
}

void ZuzezevFixtureBridge::setFailure(std::optional<QString> failure)
{
    m_state->failure = std::move(failure);
}

} // namespace AXFixtureBridge
