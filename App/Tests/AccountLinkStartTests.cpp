// The application itself, installed as a desktop would install it into a private data folder:
// a link of its own scheme opened through the desktop, and a web link given to a second start,
// both reach the account service of the running instance.

#include "BuildInformation.h"
#include "StoreTestSupport.h"
#include "UserStartSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Runs `program` to its end with `environment`; true when it exited with 0.
bool run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(corvia::testing::hangCeilingMilliseconds)
        && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The desktop starts the application on the test's behalf (gio open), so those processes are no
// children of the test. Each carries this mark in its environment; when the test ends, however
// it ends, any of them still running is ended too.
class MarkedProcesses {
public:
    static constexpr const char* variable = "CORVIA_TEST_RUN";

    MarkedProcesses()
        : m_mark(QUuid::createUuid().toByteArray(QUuid::WithoutBraces))
    {
    }
    ~MarkedProcesses()
    {
        const QByteArray entry = QByteArray(variable) + '=' + m_mark;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& entryName : entries) {
            bool isProcess = false;
            const qint64 pid = entryName.toLongLong(&isProcess);
            if (!isProcess || pid == QCoreApplication::applicationPid())
                continue;
            QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
            if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(entry))
                ::kill(pid_t(pid), SIGKILL);
        }
    }
    MarkedProcesses(const MarkedProcesses&) = delete;
    MarkedProcesses& operator=(const MarkedProcesses&) = delete;

    void mark(QProcessEnvironment& environment) const { environment.insert(variable, QString::fromLatin1(m_mark)); }

private:
    QByteArray m_mark;
};

TEST(AccountLinkStartTests, OwnSchemeAndSecondStartLinksReachTheRunningInstance)
{
    // Run on its own, outside scripts/test's private session bus, there is no bus to start on,
    // and the links would each start an instance of their own.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!QDBusConnection::sessionBus().isConnected() || !bus)
        GTEST_SKIP() << "no session bus (scripts/test runs this test inside a private one)";
    const QString name = QString::fromUtf8(Platform::BuildInformation::applicationIdentifier);
    if (bus->isServiceRegistered(name))
        GTEST_SKIP() << "Corvia already runs on this session bus";
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (gio.isEmpty() || xdgMime.isEmpty())
        GTEST_SKIP() << "gio and xdg-mime are needed to open links through the desktop";

    QTemporaryDir home;
    QProcessEnvironment environment = corvia::testing::userStartEnvironment(home);
    const MarkedProcesses started;
    started.mark(environment);
    environment.insert("QT_LOGGING_RULES", "com.vexlo.halcyra.session.info=true");

    // The desktop entry as installed, starting this build of the application.
    QFile source(CORVIA_DESKTOP_ENTRY);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QString entry = QString::fromUtf8(source.readAll());
    entry.replace(QStringLiteral("Exec=corvia"), QStringLiteral("Exec=") + CORVIA_APP_PATH);
    entry.replace(QStringLiteral("TryExec=corvia"), QStringLiteral("TryExec=") + CORVIA_APP_PATH);
    const QString applications = home.filePath(".local/share/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile installed(applications + "/com.vexlo.corvia.desktop");
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.write(entry.toUtf8());
    installed.close();
    ASSERT_TRUE(QDir().mkpath(home.filePath(".config")));
    ASSERT_TRUE(
        run(xdgMime, { "default", "com.vexlo.corvia.desktop", "x-scheme-handler/com.vexlo.corvia" }, environment));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(CORVIA_APP_PATH, {});
    ASSERT_TRUE(first.waitForStarted());
    corvia::testing::waitUntil([&] { return bus->isServiceRegistered(name).value(); });
    // Without the name, a link would start an instance of its own rather than reach this one.
    if (!bus->isServiceRegistered(name).value()) {
        corvia::testing::stopInstance(first);
        FAIL() << "the application never took its name on the session bus: "
               << QString::fromUtf8(first.readAll()).toStdString();
    }
    QString log;
    const auto logged = [&](const QString& line) {
        corvia::testing::waitUntil([&] {
            log += QString::fromUtf8(first.readAll());
            return log.contains(line);
        });
        return log.contains(line);
    };

    EXPECT_TRUE(run(gio, { "open", "com.vexlo.corvia://halcyra.app/open/com.vexlo.corvia#code=abc" }, environment));
    EXPECT_TRUE(logged("A link from halcyra.app opened the app with a code")) << log.toStdString();

    EXPECT_TRUE(run(CORVIA_APP_PATH, { "https://halcyra.app/open/com.vexlo.corvia/" }, environment));
    EXPECT_TRUE(logged("A link from halcyra.app opened the app with no code")) << log.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    corvia::testing::stopInstance(first);
}

} // namespace
