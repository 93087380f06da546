#pragma once

#include "FeedUpdater.h"
#include "HTTPTestServer.h"
#include "TestFiles.h"
#include "UpdaterTestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <map>
#include <vector>

namespace UpdaterTestSupport {

// A release as the release tooling makes it, in a temporary folder: an install of the running
// build ("Corvia" with the executable "corvia" and "build.txt"), an archive of the next build
// made by tar, signed by openssl pkeyutl, and a feed served from a loopback server.
class ReleaseFixture {
public:
    ReleaseFixture()
        : m_server([this](const HTTPKit::HTTPTestServer::Request& request) { return serve(request); })
    {
        writeInstall(installFolder(), "10");
    }

    QString root() const { return m_root.path(); }
    QString installFolder() const { return root() + "/Corvia"; }
    QString executable() const { return installFolder() + "/corvia"; }
    QString installedBuild() const
    {
        return QString::fromUtf8(Platform::testing::readFile(installFolder() + "/build.txt"));
    }

    // The folder's files (name and content) packed by tar into a gzip archive.
    static QByteArray tarArchive(const QString& folder)
    {
        const ProcessResult packed = run("tar", { "-czf", "-", "-C", folder, "." });
        EXPECT_EQ(packed.exitCode, 0) << packed.errors.toStdString();
        return packed.output;
    }

    // The archive of an install of `build`.
    QByteArray buildArchive(const QString& build)
    {
        const QString folder = root() + "/release-" + build;
        writeInstall(folder, build);
        return tarArchive(folder);
    }

    // The Base64 Ed25519 signature of `bytes` by the fixture key `keyFixture`, made by openssl.
    QString sign(const QByteArray& bytes, const QString& keyFixture = "signing-key.pem")
    {
        const QString path = root() + "/to-sign";
        Platform::testing::writeFile(path, bytes);
        const ProcessResult signature
            = run("openssl", { "pkeyutl", "-sign", "-inkey", fixturePath(keyFixture), "-rawin", "-in", path });
        EXPECT_EQ(signature.exitCode, 0) << signature.errors.toStdString();
        return QString::fromLatin1(signature.output.toBase64());
    }

    // Serves `archive` and a feed offering it as `build` with `signature`.
    void publish(const QString& build, const QByteArray& archive, const QString& signature)
    {
        m_files["/Corvia-" + build.toStdString() + ".tar.gz"] = archive;
        m_files["/appcast-stable.xml"] = feed(build, archive.size(), signature);
    }
    void publishFile(const std::string& path, const QByteArray& bytes) { m_files[path] = bytes; }

    QByteArray feed(const QString& build, qsizetype length, const QString& signature) const
    {
        return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:corvia="urn:corvia:update"><channel><title>Corvia</title>
<item><title>Corvia %1</title><corvia:build>%1</corvia:build><corvia:displayVersion>1.%1</corvia:displayVersion>
<enclosure url="%2" length="%3" type="application/gzip" corvia:ed25519Signature="%4"/></item>
</channel></rss>)")
            .arg(build, m_server.url("/Corvia-" + build + ".tar.gz"))
            .arg(length)
            .arg(signature)
            .toUtf8();
    }

    QString feedURL() const { return m_server.url("/appcast-stable.xml"); }

    UpdaterKit::UpdateBundle hostBundle(const QString& keyFixture = "signing-key.pub") const
    {
        UpdaterKit::UpdateBundle bundle;
        bundle.info[UpdaterKit::UpdateBundle::feedURLKey] = feedURL();
        bundle.info[UpdaterKit::UpdateBundle::publicEDKeyKey] = QString::fromLatin1(readFixture(keyFixture).trimmed());
        bundle.info[UpdaterKit::UpdateBundle::requireSignedFeedKey] = false;
        bundle.info[UpdaterKit::UpdateBundle::buildVersionKey] = QStringLiteral("10");
        return bundle;
    }

    // This install, with launches and quits recorded instead of done.
    UpdaterKit::UpdaterEnvironment environment()
    {
        UpdaterKit::UpdaterEnvironment environment;
        environment.executablePath = executable();
        environment.relaunchArguments = { "--after-update" };
        environment.launch = [this](const QString& program, const QStringList& arguments) {
            launches.append(QStringList { program } + arguments);
            return true;
        };
        environment.quit = [this] { ++quits; };
        return environment;
    }

    QList<QStringList> launches;
    int quits = 0;
    // Archive downloads whose connection drops halfway through the body.
    std::atomic<int> dropsLeft = 0;
    std::vector<HTTPKit::HTTPTestServer::Request> requests() const { return m_server.requests(); }

private:
    static void writeInstall(const QString& folder, const QString& build)
    {
        Platform::testing::writeFile(folder + "/corvia", "#!/bin/sh\necho corvia " + build.toUtf8() + "\n");
        QFile::setPermissions(folder + "/corvia",
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        Platform::testing::writeFile(folder + "/build.txt", build.toUtf8());
    }

    HTTPKit::HTTPTestServer::Reply serve(const HTTPKit::HTTPTestServer::Request& request)
    {
        const auto found = m_files.find(request.path.toStdString());
        if (found == m_files.end())
            return { 404, {}, "not here" };
        const QByteArray& file = found->second;
        HTTPKit::HTTPTestServer::Reply reply { 200, { { "ETag", "\"" + QByteArray::number(qHash(file)) + "\"" } },
            file };
        // "bytes=<first>-", as a download that resumes asks.
        if (const QByteArray range = request.header("range"); range.startsWith("bytes=") && range.endsWith('-')) {
            const qsizetype first = range.mid(6, range.size() - 7).toLongLong();
            reply.status = 206;
            reply.headers.append({ "Content-Range",
                "bytes " + QByteArray::number(first) + "-" + QByteArray::number(file.size() - 1) + "/"
                    + QByteArray::number(file.size()) });
            reply.body = file.mid(first);
        }
        if (request.path.endsWith(".tar.gz") && dropsLeft > 0) {
            --dropsLeft;
            reply.bodyBytesBeforeDrop = reply.body.size() / 2;
        }
        return reply;
    }

    QTemporaryDir m_root;
    std::map<std::string, QByteArray> m_files;
    HTTPKit::HTTPTestServer m_server;
};

// A user driver that records every step in a line of its own and answers as told.
class RecordingUserDriver final : public UpdaterKit::UpdateUserDriver {
public:
    using Choice = UpdaterKit::UpdateChoice;
    Choice foundChoice = Choice::install;
    Choice readyChoice = Choice::install;
    // Drops the reply to a found update instead of answering it.
    bool dropFoundReply = false;

    QStringList steps;
    std::optional<UpdaterKit::UpdaterError> lastError;
    // The download's progress as the driver adds it up.
    std::uint64_t expectedLength = 0;
    std::uint64_t receivedLength = 0;
    int progressReports = 0;

    void showUpdatePermissionRequest(UpdaterKit::UpdateReply<UpdaterKit::UpdatePermissionResponse> reply) override
    {
        reply({});
    }
    void showUserInitiatedUpdateCheck(Action) override { steps << "checking"; }
    void showUpdateInFocus() override { steps << "in focus"; }
    void showUpdateFound(
        const UpdaterKit::UpdateItem& item, UpdaterKit::UpdateStage, UpdaterKit::UpdateReply<Choice> reply) override
    {
        steps << "found " + item.buildVersion;
        if (!dropFoundReply)
            reply(foundChoice);
    }
    void showUpdateReleaseNotes(const QByteArray&) override { }
    void showUpdateReleaseNotesFailedToDownload(const UpdaterKit::UpdaterError&) override { }
    void showUpdateNotFound(const UpdaterKit::UpdaterError& error, UpdaterKit::UpdateReply<> ack) override
    {
        steps << "not found";
        lastError = error;
        ack();
    }
    void showUpdaterError(const UpdaterKit::UpdaterError& error, UpdaterKit::UpdateReply<> ack) override
    {
        steps << QStringLiteral("error %1").arg(error.code());
        lastError = error;
        ack();
    }
    void showDownloadInitiated(Action) override { steps << "downloading"; }
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) override
    {
        expectedLength = length;
        receivedLength = 0;
    }
    void showDownloadDidReceiveData(std::uint64_t length) override
    {
        receivedLength += length;
        ++progressReports;
    }
    void showDownloadDidStartExtractingUpdate() override { steps << "extracting"; }
    void showExtractionReceivedProgress(double) override { }
    void showReadyToInstallAndRelaunch(UpdaterKit::UpdateReply<Choice> reply) override
    {
        steps << "ready";
        reply(readyChoice);
    }
    void showInstallingUpdate(bool, Action) override { steps << "installing"; }
    void showUpdateInstalledAndRelaunched(bool, UpdaterKit::UpdateReply<> ack) override { ack(); }
    void dismissUpdateInstallation() override { steps << "dismissed"; }
};

// Records the end of every cycle.
class RecordingCycleDelegate final : public UpdaterKit::UpdateCycleDelegate {
public:
    QList<std::optional<int>> finishedCycles; // the error code that ended each, if any
    void didFinishUpdateCycle(
        UpdaterKit::UpdateCheckKind, const std::optional<UpdaterKit::UpdaterError>& error) override
    {
        finishedCycles.append(error ? std::optional<int>(error->code()) : std::nullopt);
    }
};

} // namespace UpdaterTestSupport
