/*
 * Tests that drive a ZuzezevFixtureBridge through raw HTTP requests to its port. They check
 * /health, /state and /events, and that the server stops when the bridge is destroyed. The fixture
 * gives the bridge callbacks that read the fixture's own windows and state members. A test
 * therefore changes what the bridge serves by assigning those members between requests. get()
 * sends one GET, requires a 200 status line and parses the body as JSON.
 */
#include "BridgeTestClient.h"
#include "ZuzezevFixtureBridge.h"

#include <gtest/gtest.h>

using namespace AXFixtureBridge;
using namespace AXFixtureBridge::Testing;

namespace {

class ZuzezevFixtureBridgeTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        bridge = std::make_unique<ZuzezevFixtureBridge>(
            QStringLiteral("catalog"), std::nullopt, [this] { return windows; }, [this] { return state; },
            [this] {
                // Counts each time the bridge asks whether the fixture is settled, and always
                // answers yes.
                ++settledCalls;
                return true;
            });
        // Every request in a test goes to the port that ready() yields.
        port = awaited(bridge->ready());
    }

    nlohmann::json get(const QByteArray& target) const
    {
        const auto reply = exchange(port, { "GET " + target + " HTTP/1.1\r\n\r\n" });
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK")) << reply.constData();
        // The body starts 4 bytes after the blank line "\r\n\r\n". Parsing without exceptions
        // turns a non-JSON body into a discarded value, so the comparison fails instead of the
        // test throwing.
        return nlohmann::json::parse(reply.mid(reply.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
    }

    ZuzezevFixtureBridge::Windows windows { { QStringLiteral("library") }, std::nullopt };
    nlohmann::json state = nlohmann::json::object();
    int settledCalls = 0;
    std::unique_ptr<ZuzezevFixtureBridge> bridge;
    quint16 port = 0;
};

TEST_F(ZuzezevFixtureBridgeTests, HealthAsksWhetherSettledOnlyOnceSeeded)
{
    EXPECT_EQ(get("/health"),
        nlohmann::json({ { "ok", true }, { "seeded", false }, { "settled", false }, { "fixture", "catalog" } }));
    // Before seeding, "settled" is false without the callback ever being asked.
    EXPECT_EQ(settledCalls, 0);

    bridge->setSeeded(true);
    bridge->setFailure(QStringLiteral("no photos"));
    EXPECT_EQ(get("/health"),
        nlohmann::json({ { "ok", true }, { "seeded", true }, { "settled", true }, { "fixture", "catalog" },
            { "failure", "no photos" } }));
    // Once seeded, the callback is asked exactly once per request, and "failure" appears only
    // after setFailure.
    EXPECT_EQ(settledCalls, 1);
}

TEST_F(ZuzezevFixtureBridgeTests, StateCarriesTheBridgesWindows)
{
    // The state's own "windows" value is replaced by the bridge's list, and its other keys pass
    // through. With no second member in windows, "keyWindow" is left out.
    state = { { "windows", "theirs" }, { "count", 2 } };
    EXPECT_EQ(get("/state"), nlohmann::json({ { "ok", true }, { "count", 2 }, { "windows", { "library" } } }))
        << "no key window, no keyWindow member";

    windows = { { QStringLiteral("library"), QStringLiteral("photo") }, QStringLiteral("photo") };
    // An infinite value is served as 0, and its key is listed in "non_finite_fields" with a count
    // of 1.
    state = { { "ratio", std::numeric_limits<double>::infinity() } };
    EXPECT_EQ(get("/state"),
        nlohmann::json({ { "ok", true }, { "ratio", 0 }, { "windows", { "library", "photo" } },
            { "keyWindow", "photo" }, { "non_finite_fields", { "ratio" } }, { "non_finite_count", 1 } }));
}

TEST_F(ZuzezevFixtureBridgeTests, EventsSinceASequenceNumber)
{
    // add() returns the new sequence number, starting at 1. The event times are 09:30:01.250 to
    // 09:30:05.250 UTC.
    for (int index = 1; index <= 5; ++index)
        EXPECT_EQ(bridge->events().add(QStringLiteral("step"), { { QStringLiteral("i"), QString::number(index) } },
                      QDateTime(QDate(2025, 3, 1), QTime(9, 30, index, 250), Qt::UTC)),
            index);
    // "since" keeps only sequences above it. "%2B3" decodes to "+3" and reads as 3. Text, an empty
    // value or a negative number give every event, and 99 gives none.
    const struct {
        const char* target;
        std::vector<int> sequences;
    } cases[] = {
        { "/events", { 1, 2, 3, 4, 5 } },
        { "/events?since=3", { 4, 5 } },
        { "/events?since=%2B3", { 4, 5 } },
        { "/events?since=x", { 1, 2, 3, 4, 5 } },
        { "/events?since=", { 1, 2, 3, 4, 5 } },
        { "/events?since=-2", { 1, 2, 3, 4, 5 } },
        { "/events?since=99", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto events = get(c.target)["events"];
        std::vector<int> sequences;
        for (const auto& event : events)
            sequences.push_back(event["seq"].get<int>());
        EXPECT_EQ(sequences, c.sequences);
    }
    // The 250 ms are dropped, so event 5's time prints as whole seconds: "2025-03-01T09:30:05Z".
    EXPECT_EQ(get("/events?since=4")["events"][0],
        nlohmann::json(
            { { "seq", 5 }, { "at", "2025-03-01T09:30:05Z" }, { "name", "step" }, { "payload", { { "i", "5" } } } }));

    // An independent reader: every "at" is an ISO 8601 time in UTC, written with "Z".
    bridge->events().add(QStringLiteral("now"));
    // A sixth event, "now", brings the count the script asserts to 6. Each "at" must end in Z,
    // have a zero offset and have no sub-second part.
    const auto reply = runTool(
        QStringLiteral("curl"), { QStringLiteral("-s"), QStringLiteral("http://127.0.0.1:%1/events").arg(port) });
    const auto check = runTool(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import json,sys,datetime\n"
                           "events=json.load(sys.stdin)['events']\n"
                           "assert len(events)==6, events\n"
                           "for e in events:\n"
                           "    assert e['at'].endswith('Z'), e\n"
                           "    t=datetime.datetime.fromisoformat(e['at'].replace('Z','+00:00'))\n"
                           "    assert t.utcoffset()==datetime.timedelta(0) and t.microsecond==0, e\n") },
        reply.output);
    EXPECT_EQ(check.exitCode, 0) << check.errors.constData() << reply.output.constData();
}

TEST_F(ZuzezevFixtureBridgeTests, TheServerGoesWithTheBridge)
{
    // Destroying the bridge closes its server, so a request to the old port gets an empty reply.
    bridge.reset();
    EXPECT_EQ(exchange(port, { "GET /health HTTP/1.1\r\n\r\n" }), QByteArray());
}

} // namespace
