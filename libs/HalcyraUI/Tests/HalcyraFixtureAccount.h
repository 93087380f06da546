#pragma once

#include "FixtureAppOpener.h"
#include "FixtureBackend.h"
#include "FixturePasskeys.h"
#include "Halcyra.h"
#include "HalcyraSignInMethodsView.h"
#include "HalcyraTestCeiling.h"
#include "MemorySessionStore.h"
#include "MemorySyncedCredentialStore.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace HalcyraUITesting {

// An account object of "corvia" on the in-memory account service, with the session and synced
// credential in memory. It starts loading, as at a launch before the first refresh. Its
// destructor waits for the tasks the object started, which use it until they end.
struct FixtureAccount {
    QTemporaryDir folder;
    std::shared_ptr<HalcyraKit::FixtureBackend> backend;
    std::unique_ptr<HalcyraKit::Halcyra> halcyra;

    explicit FixtureAccount(HalcyraKit::FixtureBackend::State state = {},
        HalcyraKit::HalcyraDistribution distribution = HalcyraKit::HalcyraDistribution::developerID)
        : backend(std::make_shared<HalcyraKit::FixtureBackend>(std::move(state)))
    {
        HalcyraKit::HalcyraConfiguration configuration = HalcyraKit::HalcyraConfiguration::app(
            QStringLiteral("corvia"), distribution, QProcessEnvironment(), false, QStringLiteral("dev.trevik.corvia"));
        halcyra = std::make_unique<HalcyraKit::Halcyra>(configuration, backend,
            std::make_shared<HalcyraKit::MemorySessionStore>(),
            std::make_shared<HalcyraKit::MemorySyncedCredentialStore>(),
            std::make_shared<HalcyraKit::FixturePasskeys>(), std::make_shared<HalcyraKit::FixtureAppOpener>(),
            Platform::UserDefaults(folder.filePath(QStringLiteral("defaults.ini"))));
    }

    ~FixtureAccount()
    {
        [[maybe_unused]] const bool ended = QTest::qWaitFor(
            [this] {
                return !halcyra->hasRunningTasks() && !halcyra->isWorking()
                    && HalcyraUI::HalcyraSignInMethods::runningTasks() == 0;
            },
            HalcyraTesting::hangCeilingMilliseconds);
    }

    FixtureAccount(const FixtureAccount&) = delete;
    FixtureAccount& operator=(const FixtureAccount&) = delete;

    HalcyraKit::Halcyra& operator*() const { return *halcyra; }

    void loadSignInMethods() const { QCoro::waitFor(halcyra->loadSignInMethods()); }

    // Signs in by e-mail code, as the form would.
    void signIn(const QString& email) const
    {
        QCoro::waitFor(halcyra->sendCode(email));
        QCoro::waitFor(halcyra->signInWithCode(HalcyraKit::FixtureBackend::emailSignInCode));
    }
};

} // namespace HalcyraUITesting
