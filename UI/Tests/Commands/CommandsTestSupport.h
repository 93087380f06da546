#pragma once

#include "EditorSession.h"
#include "FocusedValues.h"
#include "PhotoCommands.h"
#include "PhotoWindowBinding.h"
#include "StoreTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace corvia::testing {

// A store over the sample library plus three more photos (six in all: Mug, Lamp and Chair with
// one edit each, Fresh never edited, Vase and Bowl edited), every original present in storage;
// the command set over a registry; and one top-level window with the menu bar, a window state,
// a child standing for the editor screen and a text field.
class CommandsTest : public StoreTest {
protected:
    static constexpr int fresh = 3;

    void SetUp() override
    {
        // Older than the sample photos, so the library lists them after those in this order.
        const QList<std::pair<QString, QList<double>>> more { { QStringLiteral("Fresh"), {} },
            { QStringLiteral("Vase"), { 0.2 } }, { QStringLiteral("Bowl"), { 0.3 } } };
        for (const auto& [name, edits] : more) {
            PhotoProject added = samplePhoto(name, edits);
            added.created = stored.projects.last().created.addSecs(-1);
            stored.projects.append(added);
        }
        makeStore();
        for (const PhotoProject& photo : std::as_const(stored.projects))
            for (const QString& asset : photo.assets())
                storage->inner().putAsset(asset, "bytes");
        drive(store->load());
        ASSERT_TRUE(store->isReady());

        PhotoCommandServices services;
        services.beep = [this] { ++beeps; };
        services.openUrl = [this](const QUrl& url) { opened.append(url); };
        services.openPhotoWindow = [this](const QUuid& id) { photoWindows.append(id); };
        commands = std::make_unique<PhotoCommands>(focused, *store, services);

        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        bar = new QMenuBar(window.get());
        column->setMenuBar(bar);
        binding = new PhotoWindowBinding({}, window.get());
        editorScreen = new QWidget(window.get());
        field = new QLineEdit(window.get());
        column->addWidget(editorScreen);
        column->addWidget(field);
        commands->populate(bar);
        focused.publishWindow(window.get(), binding);
        window->resize(400, 300);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        editorScreen->setFocusPolicy(Qt::StrongFocus);
        editorScreen->setFocus();
    }

    void TearDown() override
    {
        window.reset();
        commands.reset();
        session.reset();
        StoreTest::TearDown();
    }

    QUuid id(int index) const { return store->library().projects[index].id; }
    QSet<QUuid> ids(std::initializer_list<int> indexes) const
    {
        QSet<QUuid> set;
        for (int index : indexes)
            set.insert(id(index));
        return set;
    }
    PhotoProject photo(int index) const { return store->library().projects[index]; }

    // The item with the identifier in the menu with the identifier, as the menu bar shows it.
    QAction* item(const QString& menu, const QString& identifier) const
    {
        QMenu* found = bar->findChild<QMenu*>(menu);
        if (!found)
            return nullptr;
        for (QAction* action : found->actions())
            if (action->objectName() == identifier)
                return action;
        return nullptr;
    }

    void select(const QSet<QUuid>& selection)
    {
        binding->update([&selection](PhotoWindowState& state) {
            state.path.clear();
            state.selection = selection;
        });
    }
    // Opens the photo in the window and publishes an editing session for it.
    void openEditor(int index)
    {
        binding->update([this, index](PhotoWindowState& state) { state.open(id(index)); });
        session = EditorSession::create(*store, id(index));
        focused.publishEditor(editorScreen, session);
    }
    void trigger(const QString& identifier)
    {
        QAction* action = commands->action(identifier);
        ASSERT_NE(action, nullptr) << identifier.toStdString();
        action->trigger();
    }
    // Starts an operation that stays busy until release().
    void holdBusy()
    {
        storage->hold(GatedStorage::Call::save);
        ASSERT_TRUE(store->rename(id(0), QStringLiteral("Held")));
        ASSERT_TRUE(store->isBusy());
    }
    void release()
    {
        storage->release(GatedStorage::Call::save);
        settle();
    }

    FocusedValues focused;
    int beeps = 0;
    QList<QUrl> opened;
    QList<QUuid> photoWindows;
    std::unique_ptr<PhotoCommands> commands;
    std::unique_ptr<QWidget> window;
    QMenuBar* bar = nullptr;
    PhotoWindowBinding* binding = nullptr;
    QWidget* editorScreen = nullptr;
    QLineEdit* field = nullptr;
    std::shared_ptr<EditorSession> session;
};

} // namespace corvia::testing
