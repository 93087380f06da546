#pragma once

// A photo store over a real library folder in a temporary directory and the real image
// processor, holding one imported product photo, with a window state that has it open and its
// editing session: what the editor screen and its inspector column are tested on.

#include "EditorSession.h"
#include "PhotoLibraryFolder.h"
#include "PhotoWindowBinding.h"
#include "RealStoreSupport.h"
#include "StoreTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace corvia::testing {

class EditorScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        PhotoLibraryFolder::Locations locations { folder.filePath(PhotoLibrary::packageName()),
            folder.filePath(QStringLiteral("Exports")), PhotoLibraryFolder::Coordination::uncoordinated,
            [](const QString&) { return false; } };
        store = openStoreWithProcessor(std::make_shared<PhotoLibraryFolder>(locations));
        finish(store->importPhotos({ PhotoImport::data(QStringLiteral("Mug"), productPhoto("PNG")) }));
        ASSERT_EQ(store->library().projects.size(), 1);
        id = store->library().projects.first().id;
        window.update([this](PhotoWindowState& state) { state.open(id); });
        session = EditorSession::create(*store, id);
    }

    void TearDown() override
    {
        if (session)
            waitUntil([this] { return !session->isWorking(); });
        if (store)
            drive(store->whenIdle());
    }

    // Waits until the session has run every queued step and the store is idle.
    void idle()
    {
        waitUntil([this] { return !session->isWorking() && !store->isBusy(); });
    }

    PhotoProject photo() const { return *store->project(id); }
    EditRecipe stored() const { return photo().edit.recipe; }
    qsizetype undoSteps() const { return photo().undoHistory.size(); }

    void setTool(EditorTool tool)
    {
        window.update([tool](PhotoWindowState& state) { state.tool = tool; });
    }

    template <typename T = QWidget> static T* child(const QWidget& root, const QString& name)
    {
        T* found = root.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << qPrintable(name);
        return found;
    }

    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    QTemporaryDir folder;
    std::unique_ptr<PhotoStore> store;
    QUuid id;
    PhotoWindowBinding window;
    std::shared_ptr<EditorSession> session;
};

} // namespace corvia::testing
