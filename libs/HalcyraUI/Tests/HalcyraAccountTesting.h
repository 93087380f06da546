#pragma once

#include "HalcyraWorld.h"

#include "HalcyraEnvironment.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <any>

// A signed-in account object over the account core's scripted service, and lookups of the
// account screens' widgets by their accessibility identifiers.
namespace HalcyraAccountTesting {

inline const HalcyraSnapshot snapshotA { accountA };
inline const HalcyraSnapshot snapshotB { accountB };

// The world's account object, made for app `appID` and signed in as account A. The account
// endpoint answers at once with `snapshot` (the current value whenever it is asked), and so
// does signing out on this device; every other request waits for the test.
inline Halcyra& signedIn(World& world, std::shared_ptr<HalcyraSnapshot> snapshot, const QString& appID = "corvia")
{
    world.sessions->session = sessionA;
    world.backend->answer(QStringLiteral("snapshot"), [snapshot] { return std::any(*snapshot); });
    world.backend->answer(QStringLiteral("issueSyncedCredential"), []() -> std::any { throw HalcyraError::offline(); });
    world.backend->answer(QStringLiteral("signOut"), [] { return std::any(); });
    HalcyraConfiguration configuration;
    configuration.appID = appID;
    configuration.clientID = QStringLiteral("com.vexlo.") + appID;
    configuration.baseURL = QUrl(QStringLiteral("https://account.vexlo.example/api/"));
    world.halcyra = std::make_unique<Halcyra>(
        configuration, world.backend, world.sessions, world.synced, world.passkeys, world.opener, world.cache);
    world.halcyra->start();
    settle();
    return *world.halcyra;
}

inline Halcyra& signedIn(World& world, const QString& appID = "corvia")
{
    return signedIn(world, std::make_shared<HalcyraSnapshot>(snapshotA), appID);
}

// Plays another app signing this device in as account B: the next refresh adopts it.
inline void switchToB(World& world, HalcyraSnapshot& snapshot)
{
    world.sessions->session = sessionB;
    snapshot = snapshotB;
    QCoro::Task<> refreshing = world.halcyra->refresh();
    world.finish(refreshing);
    settle();
}

template <typename T = QWidget> T* find(const QWidget& root, const QString& identifier)
{
    return root.findChild<T*>(identifier);
}

inline QString textOf(const QWidget& root, const QString& identifier)
{
    const QLabel* label = find<QLabel>(root, identifier);
    return label ? label->text() : QString();
}

// Shown and still in the tree (a view that was replaced is neither).
inline bool isShown(const QWidget& root, const QString& identifier)
{
    const QWidget* widget = find(root, identifier);
    return widget && widget->isVisibleTo(&const_cast<QWidget&>(root));
}

inline void click(const QWidget& root, const QString& identifier)
{
    auto* button = find<QAbstractButton>(root, identifier);
    ASSERT_NE(button, nullptr) << identifier.toStdString();
    button->click();
    settle();
}

// A window that hands `halcyra` to every account screen inside it.
inline std::unique_ptr<QWidget> host(Halcyra& halcyra)
{
    auto window = std::make_unique<QWidget>();
    HalcyraUI::HalcyraEnvironment::setHalcyra(window.get(), &halcyra);
    window->resize(480, 700);
    return window;
}

// Closes the host, then ends every call still waiting, so that no read or operation outlives
// the scripted service it waits on.
inline void close(World& world, std::unique_ptr<QWidget>& window)
{
    window.reset();
    settle();
    while (world.backend->failPending())
        settle();
}

} // namespace HalcyraAccountTesting
