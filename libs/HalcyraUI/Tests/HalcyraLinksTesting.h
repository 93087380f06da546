#pragma once

#include "FixtureBackend.h"
#include "FixtureWorld.h"
#include "Halcyra.h"
#include "HalcyraTestCeiling.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace HalcyraLinksTesting {

inline const QString clientID = QStringLiteral("com.vexlo.corvia");

// The open link of this app with `code` in its fragment.
inline QString link(const QString& code)
{
    return QStringLiteral("https://halcyra.app/open/com.vexlo.corvia#code=") + code;
}

// A handoff code of the fixture service for `address`; `salt` makes another code for it.
inline QString handoffCode(const QString& address, const QString& salt = {})
{
    return QStringLiteral("handoff:") + address + (salt.isEmpty() ? QString() : QStringLiteral("#") + salt);
}

// Runs the event loop until `done` holds, up to the hang ceiling.
inline bool settleUntil(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, HalcyraTesting::hangCeilingMilliseconds);
}

// The account object of the fixture world, started; signed in as `address` when one is given.
// The destructor waits for its tasks, which use it until they end.
struct LinksWorld {
    QTemporaryDir folder;
    std::unique_ptr<HalcyraKit::Halcyra> halcyra;

    explicit LinksWorld(const QString& address = {})
    {
        HalcyraKit::HalcyraConfiguration configuration;
        configuration.appID = QStringLiteral("corvia");
        configuration.clientID = clientID;
        configuration.baseURL = QUrl(QStringLiteral("https://account.halcyra.app/"));
        QProcessEnvironment environment;
        if (!address.isEmpty())
            environment.insert(QStringLiteral("TREVIK_AX_HALCYRA_ACCOUNT"), address);
        halcyra = HalcyraKit::FixtureWorld::make(
            configuration, environment, Platform::UserDefaults(folder.filePath(QStringLiteral("defaults.ini"))));
        halcyra->start();
        settleUntil([this] { return !halcyra->hasRunningTasks(); });
    }

    ~LinksWorld()
    {
        EXPECT_TRUE(settleUntil([this] { return !halcyra->hasRunningTasks(); }));
    }
};

} // namespace HalcyraLinksTesting
