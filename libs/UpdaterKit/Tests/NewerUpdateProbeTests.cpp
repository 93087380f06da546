#include "NewerUpdateProbe.h"

#include "UpdaterTestSupport.h"

#include <QProcess>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace UpdaterKit;
using Probe = NewerUpdateProbe;

namespace {

// Fixtures/feed-server.py on a free loopback port, for as long as the object lives.
class FeedServer {
public:
    FeedServer()
    {
        m_process.start(UPDATERKIT_PYTHON, { UpdaterTestSupport::fixturePath("feed-server.py") });
        if (m_process.waitForReadyRead(UpdaterTestSupport::hangCeilingMilliseconds))
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~FeedServer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    int port() const { return m_port; }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)); }

    // What each request so far carried: path, User-Agent and Cache-Control.
    QList<QStringList> requests()
    {
        m_seen += m_process.readAllStandardOutput();
        QList<QStringList> lines;
        for (const QByteArray& line : m_seen.split('\n'))
            if (!line.isEmpty())
                lines.append(QString::fromUtf8(line).split('\t'));
        return lines;
    }

private:
    QProcess m_process;
    QByteArray m_seen;
    int m_port = 0;
};

QString publicKey()
{
    return QString::fromLatin1(UpdaterTestSupport::readFixture("signing-key.pub").trimmed());
}

UpdateBundle bundle(QVariantMap info)
{
    return UpdateBundle { std::move(info) };
}

// Starts a probe and waits for its one outcome.
std::optional<Probe::Outcome> probe(const QUrl& url, const QSet<QString>& allowed, const UpdateBundle& info,
    std::chrono::milliseconds wait = HTTPKit::testHangCeiling)
{
    std::optional<Probe::Outcome> outcome;
    int calls = 0;
    Probe probe(url, allowed, info, [&](const Probe::Outcome& result) {
        outcome = result;
        ++calls;
    });
    probe.start();
    probe.start(); // started once only
    (void)QTest::qWaitFor([&] { return calls > 0; }, int(wait.count()));
    QTest::qWait(50);
    EXPECT_LE(calls, 1);
    return outcome;
}

std::string describe(const std::optional<Probe::Outcome>& outcome)
{
    if (!outcome)
        return "no outcome";
    if (const auto* found = std::get_if<Probe::Found>(&*outcome))
        return "found " + found->buildVersion.toStdString() + " (" + found->displayVersion.toStdString() + ")";
    if (const auto* failed = std::get_if<Probe::Failed>(&*outcome)) {
        if (const auto* error = std::get_if<Probe::ProbeError>(&failed->error))
            return *error == Probe::ProbeError::badServerResponse ? "badServerResponse" : "invalidFeedSignature";
        const auto& transfer = std::get<HTTPKit::HTTPFailure>(failed->error);
        return (transfer.reason == HTTPKit::HTTPFailure::Reason::timedOut ? "timed out: " : "transfer error: ")
            + transfer.error.description.toStdString();
    }
    return "noUpdateFound";
}

} // namespace

TEST(NewerUpdateProbe, fetchesChecksAndReportsTheBestBuild)
{
    FeedServer server;
    ASSERT_NE(server.port(), 0);
    const QVariantMap unsigned_;
    const QVariantMap signedWithKey { { UpdateBundle::requireSignedFeedKey, true },
        { UpdateBundle::publicEDKeyKey, publicKey() } };
    const QVariantMap signedWithoutKey { { UpdateBundle::requireSignedFeedKey, true } };
    // The requirement must be a Bool; text does not count.
    const QVariantMap requirementAsText { { UpdateBundle::requireSignedFeedKey, "true" },
        { UpdateBundle::publicEDKeyKey, publicKey() } };
    const QVariantMap keyNotText { { UpdateBundle::requireSignedFeedKey, true },
        { UpdateBundle::publicEDKeyKey, QByteArray::fromBase64(publicKey().toLatin1()) } };

    struct Case {
        const char* path;
        QVariantMap info;
        QSet<QString> allowed;
        std::string expected;
    };
    const Case cases[] = {
        { "/feed/feed.xml", unsigned_, { "stable" }, "found 240 (2.4)" },
        { "/feed/feed.xml", unsigned_, { "latest" }, "found 251 (2.5b1)" },
        { "/feed/feed.xml", unsigned_, { "nightly" }, "found 240 (2.4)" },
        { "/status/404", unsigned_, { "stable" }, "badServerResponse" },
        { "/status/500", unsigned_, { "stable" }, "badServerResponse" },
        { "/status/204", unsigned_, { "stable" }, "noUpdateFound" }, // a 2xx without a feed in it
        { "/feed/signed-valid.xml", signedWithKey, { "stable" }, "found 240 (2.4)" },
        { "/feed/signed-twice.xml", signedWithKey, { "latest" }, "found 251 (2.5b1)" },
        { "/feed/signed-valid.xml", signedWithoutKey, { "stable" }, "invalidFeedSignature" },
        { "/feed/signed-crlf.xml", signedWithKey, { "stable" }, "invalidFeedSignature" },
        { "/feed/signed-byte-changed.xml", signedWithKey, { "stable" }, "invalidFeedSignature" },
        { "/feed/feed.xml", signedWithKey, { "stable" }, "invalidFeedSignature" },
        { "/feed/signed-valid.xml", keyNotText, { "stable" }, "invalidFeedSignature" },
        // Without the requirement a broken signature is not looked at and the whole feed is read.
        { "/feed/signed-byte-changed.xml", unsigned_, { "stable" }, "found 241 (2.4)" },
        { "/feed/signed-byte-changed.xml", requirementAsText, { "stable" }, "found 241 (2.4)" },
        { "/text/Corvia%202.4%20is%20out", unsigned_, { "stable" }, "noUpdateFound" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(probe(server.url(c.path), c.allowed, bundle(c.info))), c.expected) << c.path;

    const QList<QStringList> requests = server.requests();
    ASSERT_EQ(requests.size(), qsizetype(std::size(cases)));
    for (const QStringList& request : requests) {
        ASSERT_EQ(request.size(), 3);
        EXPECT_EQ(request[1], "Trevik NewerUpdateProbe");
        EXPECT_EQ(request[2], "no-cache");
    }
}

TEST(NewerUpdateProbe, aRefusedConnectionFailsWithTheTransferError)
{
    // A port that was free a moment ago, with nothing listening on it now.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(socket);
    const int port = ntohs(address.sin_port);
    const auto outcome = probe(QUrl(QStringLiteral("http://127.0.0.1:%1/appcast-stable.xml").arg(port)), {}, {});
    ASSERT_TRUE(outcome && std::holds_alternative<Probe::Failed>(*outcome)) << describe(outcome);
    const auto* failure = std::get_if<HTTPKit::HTTPFailure>(&std::get<Probe::Failed>(*outcome).error);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->reason, HTTPKit::HTTPFailure::Reason::exchangeFailed);
}

TEST(NewerUpdateProbe, releasedOrCancelledBeforeTheAnswerDeliversNothing)
{
    FeedServer server;
    ASSERT_NE(server.port(), 0);
    for (const bool release : { true, false }) {
        int calls = 0;
        auto probe = std::make_unique<Probe>(server.url("/slow/1.5"), QSet<QString> { "stable" }, UpdateBundle {},
            [&](const Probe::Outcome&) { ++calls; });
        probe->start();
        QTest::qWait(300);
        if (release)
            probe.reset();
        else
            probe->cancel();
        // Once the fetch is over, whether stopped or answered, anything it had to deliver is queued.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(UpdaterTestSupport::hangCeilingMilliseconds));
        QTest::qWait(50);
        EXPECT_EQ(calls, 0) << (release ? "released" : "cancelled");
    }
    EXPECT_EQ(server.requests().size(), 2);
}

TEST(NewerUpdateProbe, aCancelledProbeStopsItsTransfer)
{
    // A probe cancelled while the server stays silent frees its worker at once instead of
    // holding it until the timeout, so quitting never waits for a fetch nobody wants.
    FeedServer server;
    ASSERT_NE(server.port(), 0);
    auto probe = std::make_unique<Probe>(
        server.url("/silent"), QSet<QString> { "stable" }, UpdateBundle {}, [](const Probe::Outcome&) {});
    probe->start();
    QTest::qWait(300);
    const auto cancelled = std::chrono::steady_clock::now();
    probe->cancel();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(UpdaterTestSupport::hangCeilingMilliseconds));
    // Only the cancel ends the transfer before the probe's own timeout would have.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, Probe::timeout) << "the transfer ran to its timeout";
}

TEST(NewerUpdateProbe, aServerSilentForLongerThanTheTimeoutTimesOut)
{
    FeedServer server;
    ASSERT_NE(server.port(), 0);
    // The server closes the connection after 33 seconds: a probe that times out gave up before
    // that, and one that waited at least 29 seconds did not give up early.
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = probe(server.url("/silent"), {}, {});
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(describe(outcome).starts_with("timed out: ")) << describe(outcome);
    EXPECT_GE(waited, std::chrono::seconds(29));
}
