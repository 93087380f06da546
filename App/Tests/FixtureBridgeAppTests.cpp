// The application itself in interface-test mode, driven over its fixture bridge with curl as an
// interface test drives it: its own home and XDG folders, a free port and the sample content
// with a template. Everything it changes goes through the store, so what the test sees comes
// back through GET /state.

#include "FixtureBridgeClient.h"
#include "PhotoError.h"
#include "RealStoreSupport.h"
#include "StoreTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace {

struct CurlReply {
    int status = 0;
    QByteArray body;

    nlohmann::json json() const { return nlohmann::json::parse(body.begin(), body.end(), nullptr, false); }
    std::string error() const
    {
        const auto fields = json();
        return fields.is_object() ? fields.value("error", std::string()) : std::string();
    }
};

// One request with curl: a GET, or a POST of `body` as JSON. The application is another
// process, so waiting here blocks nothing it needs.
CurlReply curl(quint16 port, const QString& target, const std::optional<nlohmann::json>& body = std::nullopt)
{
    // No globbing: the braces of a refused name must reach the bridge as they are.
    QStringList arguments { "--silent", "--globoff", "--max-time",
        QString::number(corvia::testing::hangCeilingMilliseconds / 1000), "--write-out", "\n%{http_code}" };
    if (body)
        arguments << "--header"
                  << "Content-Type: application/json"
                  << "--data-binary"
                  << "@-";
    arguments << QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(target);
    QProcess process;
    process.start("curl", arguments);
    if (body)
        process.write(QByteArray::fromStdString(body->dump()));
    process.closeWriteChannel();
    process.waitForFinished(corvia::testing::hangCeilingMilliseconds + 10'000);
    const QByteArray output = process.readAllStandardOutput();
    const qsizetype split = output.lastIndexOf('\n');
    if (split < 0)
        return {};
    return { output.mid(split + 1).toInt(), output.left(split) };
}

// Polls `condition` up to the hang ceiling: the application starts and opens its library first.
bool eventually(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(corvia::testing::hangCeilingMilliseconds);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QThread::msleep(100);
    }
    return false;
}

const nlohmann::json* photoWithId(const nlohmann::json& state, const std::string& id)
{
    for (const auto& photo : state["library"]["projects"])
        if (photo.value("id", std::string()) == id)
            return &photo;
    return nullptr;
}

class FixtureBridgeAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QDir().mkpath(home.filePath("Documents"));
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        environment.insert("XDG_CACHE_HOME", home.filePath(".cache"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // Diagnostics of a test process talk to the loopback address only.
        environment.insert("TEST_TMPDIR", home.path());
        environment.insert("TREVIK_UI_TEST_MODE", "1");
        environment.insert("TREVIK_DATA_DIR", home.filePath("data"));
        environment.insert("TREVIK_AX_FIXTURE", "sample-templates");
        environment.insert("CORVIA_FIXTURE_PERMISSIONS", "documents-folder=granted");
    }

    void TearDown() override { quit(); }

    // Starts the application on a fresh port and waits until its fixture is in place.
    void launch()
    {
        quit();
        port = corvia::testing::unusedLoopbackPort();
        environment.insert("TREVIK_AX_FIXTURE_PORT", QString::number(port));
        app = std::make_unique<QProcess>();
        app->setProcessEnvironment(environment);
        app->setProcessChannelMode(QProcess::ForwardedChannels);
        app->start(CORVIA_APP_PATH, {});
        ASSERT_TRUE(app->waitForStarted());
        ASSERT_TRUE(eventually([&] {
            // Nothing answers until the application has opened the server.
            const auto health = curl(port, "/health").json();
            return health.is_object() && health.value("seeded", false);
        }));
    }

    void quit()
    {
        if (!app)
            return;
        app->terminate();
        if (!app->waitForFinished(5000)) {
            app->kill();
            app->waitForFinished();
        }
        app.reset();
    }

    nlohmann::json state() { return curl(port, "/state").json(); }
    // Waits until the operation a request started has ended.
    nlohmann::json settled()
    {
        nlohmann::json current;
        EXPECT_TRUE(eventually([&] {
            current = state();
            return current.is_object() && !current.value("busy", true);
        }));
        return current;
    }

    QTemporaryDir home;
    QProcessEnvironment environment;
    quint16 port = 0;
    std::unique_ptr<QProcess> app;
};

TEST_F(FixtureBridgeAppTest, TestModeSeedsTheLibraryAndIsSteeredOverTheBridge)
{
    launch();
    EXPECT_EQ(curl(port, "/health").json(),
        (nlohmann::json { { "ok", true }, { "seeded", true }, { "fixture", "sample-templates" } }));
    const auto seeded = settled();
    ASSERT_EQ(seeded["library"]["projects"].size(), 2u);
    ASSERT_EQ(seeded["library"]["templates"].size(), 1u);
    const auto look = seeded["library"]["templates"][0];
    EXPECT_EQ(look["name"], "Studio white");
    EXPECT_EQ(look["recipe"]["background"], "white");
    EXPECT_EQ(look["recipe"]["shadow"], 0.4);
    const std::string first = seeded["library"]["projects"][0]["id"];
    const std::string second = seeded["library"]["projects"][1]["id"];

    // Files by name, only as a UUID and ".png" inside the library's assets.
    const QString asset = QString::fromStdString(seeded["library"]["projects"][0]["originalAsset"]);
    EXPECT_TRUE(curl(port, "/asset?name=" + asset).body.startsWith("\x89PNG\r\n\x1a\n"));
    const QString stem = asset.chopped(4);
    for (const QString& name : { QString("x.png"), stem + ".PNG", "{" + stem + "}.png", QString("../a.png") }) {
        const auto refused = curl(port, "/asset?name=" + name);
        EXPECT_EQ(refused.status, 400) << name.toStdString();
        EXPECT_EQ(refused.error(), "Invalid asset") << name.toStdString();
    }
    // Nothing has been exported, so 0 is the count.
    for (const QString& index : { QString("-1"), QString("0"), QString("x") }) {
        const auto refused = curl(port, "/export?index=" + index);
        EXPECT_EQ(refused.status, 404) << index.toStdString();
        EXPECT_EQ(refused.error(), "Export unavailable") << index.toStdString();
    }
    for (const nlohmann::json& failAfter : { nlohmann::json("NaN"), nlohmann::json(1e300) }) {
        const auto refused = curl(port, "/processing", nlohmann::json { { "failAfter", failAfter } });
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.error(), "Invalid failAfter");
    }
    EXPECT_EQ(curl(port, "/copy?projectID=" + QString::fromStdString(first), nlohmann::json::object()).json(),
        (nlohmann::json { { "ok", true } }));

    // A background picture needs a cut-out, so each of these runs one background removal.
    const std::string picture = corvia::testing::productPhoto("PNG", QSize(64, 48)).toBase64().toStdString();
    const auto background = [&](const std::string& id) {
        return curl(port, "/background", nlohmann::json { { "projectID", id }, { "data", picture } });
    };
    const std::string noSubject = corvia::PhotoError::noSubject().errorDescription().toStdString();
    EXPECT_EQ(curl(port, "/processing", nlohmann::json { { "failAfter", 2 } }).status, 200);
    EXPECT_EQ(background(first).json(), (nlohmann::json { { "ok", true } }));
    EXPECT_EQ(settled()["error"], "");
    background(second);
    EXPECT_EQ(settled()["error"], noSubject);

    curl(port, "/processing", nlohmann::json { { "failAfter", 0.5 } });
    background(second);
    const auto failedAgain = settled();
    EXPECT_EQ(failedAgain["error"], noSubject);
    ASSERT_TRUE(photoWithId(failedAgain, second));
    EXPECT_NE((*photoWithId(failedAgain, second))["edit"]["recipe"]["background"], "image");

    curl(port, "/processing", nlohmann::json { { "hold", true } });
    background(second);
    EXPECT_TRUE(eventually([&] {
        const auto processing = curl(port, "/processing").json();
        return processing.is_object() && processing.value("held", false);
    }));
    EXPECT_EQ(state()["busy"], true);
    // While busy: a picture with a line break is refused; a valid logo is taken and ignored.
    const auto broken = curl(port, "/background",
        nlohmann::json { { "projectID", first }, { "data", picture.substr(0, 40) + "\n" + picture.substr(40) } });
    EXPECT_EQ(broken.status, 400);
    EXPECT_EQ(broken.error(), "Invalid image");
    EXPECT_EQ(
        curl(port, "/background", nlohmann::json { { "projectID", first }, { "data", picture }, { "logo", true } })
            .status,
        200);
    EXPECT_EQ(curl(port, "/processing", nlohmann::json { { "release", true } }).status, 200);
    const auto released = settled();
    EXPECT_EQ(curl(port, "/processing").json()["held"], false);
    const auto* firstPhoto = photoWithId(released, first);
    const auto* secondPhoto = photoWithId(released, second);
    ASSERT_TRUE(firstPhoto && secondPhoto);
    EXPECT_EQ((*secondPhoto)["edit"]["recipe"]["background"], "image");
    EXPECT_TRUE((*firstPhoto)["edit"]["recipe"].value("logoAsset", nlohmann::json()).is_null());

    // A second launch over the same library imports nothing and adds no template.
    launch();
    const auto again = settled();
    EXPECT_EQ(again["library"]["projects"], released["library"]["projects"]);
    EXPECT_EQ(again["library"]["templates"], released["library"]["templates"]);
}

} // namespace
