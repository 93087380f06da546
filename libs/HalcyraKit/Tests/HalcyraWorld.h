#pragma once

#include "HalcyraCoreTesting.h"

#include "Cancellation.h"

#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace HalcyraKit;

// Passkey ceremonies that succeed at once and write what they were asked into the journal;
// `refuse` makes the next ceremony end as a cancelled prompt does.
class RecordingPasskeys final : public PasskeyAuthenticating {
public:
    explicit RecordingPasskeys(std::shared_ptr<CoreJournal> journal)
        : m_journal(std::move(journal))
    {
    }

    bool refuse = false;
    // Runs at each ceremony, while the account object waits on it.
    std::function<void()> during;

    QCoro::Task<PasskeyAssertion> assertPasskey(QByteArray challenge) override
    {
        m_journal->add(QStringLiteral("passkeys.assert ") + QString::fromLatin1(challenge.toHex()));
        if (during)
            during();
        if (refuse)
            throw Platform::CancellationError();
        co_return PasskeyAssertion { QByteArray("\x01"), QByteArray("{}"), {}, {} };
    }
    QCoro::Task<PasskeyRegistration> registerPasskey(QByteArray challenge, QByteArray userID, QString name) override
    {
        m_journal->add(QStringLiteral("passkeys.register %1 %2 %3")
                           .arg(QString::fromLatin1(challenge.toHex()), QString::fromLatin1(userID.toHex()), name));
        if (during)
            during();
        if (refuse)
            throw Platform::CancellationError();
        co_return PasskeyRegistration { QByteArray("client-data"), QByteArray("attestation") };
    }

private:
    std::shared_ptr<CoreJournal> m_journal;
};

// Opens nothing and journals every request; the bundle identifiers in `installed` open.
class RecordingOpener final : public HalcyraAppOpening {
public:
    explicit RecordingOpener(std::shared_ptr<CoreJournal> journal)
        : m_journal(std::move(journal))
    {
    }

    QSet<QString> installed;

    QCoro::Task<bool> openInstalled(QUrl url, QString bundleID) override
    {
        m_journal->add(QStringLiteral("opener.installed ") + url.toString() + QLatin1Char(' ') + bundleID);
        co_return installed.contains(bundleID);
    }
    QCoro::Task<> openInBrowser(QUrl url) override
    {
        m_journal->add(QStringLiteral("opener.browser ") + url.toString());
        co_return;
    }

private:
    std::shared_ptr<CoreJournal> m_journal;
};

inline const HalcyraAccount accountA { QUuid(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")),
    QStringLiteral("ada@example.com"), QStringLiteral("Ada"), false };
inline const HalcyraAccount accountB { QUuid(QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7")),
    QStringLiteral("bo@example.com"), std::nullopt, true };
inline const StoredSession sessionA { QStringLiteral("token-a"), accountA };
inline const StoredSession sessionB { QStringLiteral("token-b"), accountB };
inline const HalcyraSyncedCredential credentialA { QStringLiteral("synced-a"), accountA.id, accountA.email };

inline HalcyraAccount renamed(HalcyraAccount account, const QString& name)
{
    account.name = name;
    return account;
}

inline QByteArray encoded(const HalcyraSnapshot& snapshot)
{
    return QByteArray::fromStdString(nlohmann::json(snapshot).dump());
}

// Runs `task` and keeps the code of the HalcyraError it ends with.
inline QCoro::Task<> failureOf(QCoro::Task<> task, std::optional<QString>& code)
{
    try {
        co_await task;
    } catch (const HalcyraError& error) {
        code = error.code();
    }
}

// One account object over the scripted backend and journalled stores. Its destructor answers
// whatever is still waiting until the object's background tasks have ended, and checks that
// every lease came back and no request went out while one was held.
struct World {
    QTemporaryDir folder;
    std::shared_ptr<CoreJournal> journal = std::make_shared<CoreJournal>();
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>(journal);
    std::shared_ptr<JournalingSessionStore> sessions = std::make_shared<JournalingSessionStore>(journal);
    std::shared_ptr<JournalingSyncedStore> synced = std::make_shared<JournalingSyncedStore>(journal);
    Platform::UserDefaults cache { folder.filePath(QStringLiteral("defaults.ini")) };
    QList<std::optional<HalcyraAccount>> reported;
    std::shared_ptr<RecordingPasskeys> passkeys = std::make_shared<RecordingPasskeys>(journal);
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>(journal);
    bool accepting = true;
    QString clientID = QStringLiteral("com.vexlo.corvia");
    std::unique_ptr<Halcyra> halcyra;

    Halcyra& make(HalcyraDistribution distribution = HalcyraDistribution::appStore)
    {
        HalcyraConfiguration configuration;
        configuration.appID = QStringLiteral("corvia");
        configuration.clientID = clientID;
        configuration.baseURL = QUrl(QStringLiteral("https://account.vexlo.example/api/"));
        configuration.distribution = distribution;
        halcyra = std::make_unique<Halcyra>(configuration, backend, sessions, synced, passkeys, opener, cache);
        halcyra->setIdentify([this](const std::optional<HalcyraAccount>& account) {
            reported.append(account);
            return accepting;
        });
        return *halcyra;
    }

    Halcyra& started()
    {
        make().start();
        return *halcyra;
    }

    // Runs `task` to its end, answering nothing: the calls it waits on must be answered already
    // or answer themselves.
    template <typename T> void finish(QCoro::Task<T>& task)
    {
        ASSERT_TRUE(settleUntilDone([&] { return task.isReady(); }));
    }

    void drain()
    {
        settleUntilDone([&] {
            if (!halcyra || !halcyra->hasRunningTasks())
                return true;
            backend->failPending();
            return false;
        });
    }

    ~World()
    {
        drain();
        if (halcyra) {
            EXPECT_FALSE(halcyra->hasRunningTasks());
        }
        EXPECT_EQ(journal->leasesHeld, 0);
        EXPECT_EQ(journal->callsWhileLocked, 0);
    }
};
