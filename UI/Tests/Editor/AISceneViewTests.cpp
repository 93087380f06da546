// The generated-scene sheet over a real photo store and editing session: when its generate
// button works, what the playground is given, and the two roads (a generated scene, a picked
// photo) that each queue one background import and close the sheet, or close it and say why.

#include "AISceneView.h"
#include "BackgroundTestSupport.h"
#include "EditorSession.h"
#include "PlaygroundControls.h"
#include "SceneGenerator.h"
#include "ScenePlayground.h"
#include "SheetButtons.h"
#include "StoreTestSupport.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace corvia;
using namespace corvia::testing;

namespace {

// The exact text the store shows when a picked file yields no photo data; the empty-pick test
// compares it whole.
const QString unreadable
    = QStringLiteral("This file could not be opened as a photo. Choose a JPEG, PNG, or HEIC image.");

// Every test either calls open() once or, when it loops over cases, calls open() and then
// TearDown() for each case, so each case gets a fresh store, session and sheet.
class AISceneViewTest : public BackgroundStoreTest {
protected:
    void SetUp() override
    {
        // Generated scenes go to the private temporary folder, which follows XDG_RUNTIME_DIR.
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // The QTemporaryDir member is built before SetUp runs, so its path already exists here;
        // TearDown puts the saved value back.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    // A case may pass its own scripted playground to set availability; with none, the fixture's
    // shared one is used. The sheet is shown and the test waits until it is exposed, so the later
    // isVisible() checks compare against a sheet that was really on screen.
    void open(std::shared_ptr<ScenePlayground> chosenPlayground = nullptr)
    {
        openStoreWithImages();
        id = store->library().projects[0].id;
        session = EditorSession::create(*store, id);
        sheet = std::make_unique<AISceneView>(session, chooser, chosenPlayground ? chosenPlayground : playground);
        sheet->show();
        // The connection below records the sheet's visibility at the instant the error arrives,
        // which lets tests tell "closed, then said why" from "said why while still open".
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        // Whatever the sheet looks like when the error message arrives.
        QObject::connect(
            store.get(), &PhotoStore::errorMessageChanged, [this] { visibleAtError = sheet && sheet->isVisible(); });
    }
    // Objects are dropped in reverse order of creation (sheet, then session) before the base
    // teardown runs. Looping tests also call this between cases, so it must cope with a sheet and
    // session that are already gone.
    void TearDown() override
    {
        sheet.reset();
        session.reset();
        BackgroundStoreTest::TearDown();
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    }
    PlaygroundControls* controls() const { return sheet->playgroundControls(); }
    QTextEdit* prompt() const { return controls()->promptField(); }
    QPushButton* generate() const { return controls()->generateButton(); }
    // Waits for the session's queued work to end, then calls settle(), so stored results are read
    // only after the work has finished.
    void drain()
    {
        waitUntil([this] { return !session->isWorking(); });
        settle();
    }

    QTemporaryDir runtime;
    // The chooser and playground are scripted, and tests answer them by hand with answer() and
    // complete(). The playground is shared across the iterations of a loop unless a case passes
    // its own.
    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
    std::shared_ptr<ScriptedPlayground> playground = std::make_shared<ScriptedPlayground>();
    QUuid id;
    std::shared_ptr<EditorSession> session;
    std::unique_ptr<AISceneView> sheet;
    // Stays empty until the store's error message changes. A value of false therefore proves the
    // sheet had already closed when the message arrived.
    std::optional<bool> visibleAtError;

private:
    QByteArray m_savedRuntime;
};

} // namespace

TEST_F(AISceneViewTest, ShowsItsTextsAndIdentifiers)
{
    open();
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("AI Scene"));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(controls()->header()->text(), QStringLiteral("Describe a setting"));
    EXPECT_EQ(prompt()->objectName(), QStringLiteral("corvia.scene.prompt"));
    EXPECT_EQ(prompt()->placeholderText(), QStringLiteral("Describe an empty setting"));
    EXPECT_EQ(
        controls()->prompt(), QStringLiteral("An empty pale stone table beside a window, soft daylight, no objects"));
    EXPECT_EQ(generate()->objectName(), QStringLiteral("corvia.scene.generate"));
    EXPECT_EQ(generate()->text(), QStringLiteral("Paint Scene from Description…"));
    EXPECT_EQ(controls()->footer()->text(),
        QStringLiteral("Corvia paints the scene on this computer from your description. Your real product goes in "
                       "front of it."));
    EXPECT_EQ(sheet->photoButton()->objectName(), QStringLiteral("corvia.scene.photo"));
    EXPECT_EQ(sheet->photoButton()->text(), QStringLiteral("Choose Photo Background…"));
    EXPECT_EQ(sheet->doneButton()->objectName(), QStringLiteral("corvia.scene.done"));
    // The safety note is found by its text among all child labels, not through an accessor.
    bool footerShown = false;
    for (const QLabel* label : sheet->findChildren<QLabel*>()) {
        footerShown = footerShown
            || label->text()
                == QStringLiteral("Check lighting, shadows, and edges before you use a generated scene in a listing.");
    }
    EXPECT_TRUE(footerShown);
    // The fixture's default playground is available, so the "unavailable" label must not exist.
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("corvia.scene.unavailable")), nullptr);
}

TEST_F(AISceneViewTest, GenerateWorksOnlyWhenAvailableWithAPromptBeyondWhiteSpace)
{
    const struct {
        bool available;
        QString prompt;
        bool enabled;
    } cases[] = {
        { true, PlaygroundControls::defaultPrompt(), true },
        { true, QString(), false },
        { true, QStringLiteral("  \n\t \n "), false },
        { true, QStringLiteral("\n  marble  \n"), true },
        { false, PlaygroundControls::defaultPrompt(), false },
        { false, QString(), false },
        { false, QStringLiteral("\n  marble  \n"), false },
    };
    // Each case builds a playground with its own availability and opens a fresh sheet over it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt.toStdString() + (c.available ? " available" : " unavailable"));
        auto scripted = std::make_shared<ScriptedPlayground>(c.available);
        open(scripted);
        prompt()->setPlainText(c.prompt);
        EXPECT_EQ(generate()->isEnabled(), c.enabled);
        // generate() is called directly even when the button is disabled, so the check below shows
        // the guard lives in generate itself and not only in the button's state. For example, a
        // whitespace-only prompt with the playground available leaves isShowing() false.
        controls()->generate();
        EXPECT_EQ(scripted->isShowing(), c.enabled);
        const QLabel* unavailable = sheet->findChild<QLabel*>(QStringLiteral("corvia.scene.unavailable"));
        EXPECT_EQ(unavailable != nullptr, !c.available);
        if (unavailable) {
            EXPECT_EQ(unavailable->text(),
                QStringLiteral("Scenes cannot be painted here. Choose a photo background instead."));
        }
        // Resets the fixture so the next case opens a new store and sheet.
        TearDown();
    }
}

TEST_F(AISceneViewTest, ThePromptGoesToThePlaygroundAsTyped)
{
    // More than 20000 characters, to show the prompt is passed along without being cut.
    const QString long_ = QString(20000, QLatin1Char('w')) + QStringLiteral(" wall");
    for (const QString& typed : { QStringLiteral("  linen on oak, morning  \n"), long_ }) {
        open();
        prompt()->setPlainText(typed);
        click(generate());
        // The first case keeps its leading spaces and trailing newline, so no trimming happens on
        // the way to the playground.
        ASSERT_EQ(playground->prompts, QStringList { typed });
        EXPECT_TRUE(controls()->showsPlayground());
        // Cancelling leaves the sheet open and changes nothing.
        playground->complete(std::nullopt);
        EXPECT_FALSE(controls()->showsPlayground());
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_FALSE(session->isWorking());
        // The playground is shared across iterations, so its recorded prompts are cleared here;
        // otherwise the second ASSERT_EQ would see two entries.
        playground->prompts.clear();
        TearDown();
    }
}

TEST_F(AISceneViewTest, AGeneratedSceneQueuesOneImportAndClosesTheSheet)
{
    open();
    click(generate());
    // No text was typed, so the recorded prompt is the default one, and SceneGenerator::write
    // turns it into a real file for the playground to report.
    const QString path = SceneGenerator::write(playground->prompts.value(0));
    playground->complete(path);
    // The sheet closes as soon as the path comes back, while the import is still only queued.
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(session->isWorking());
    drain();
    EXPECT_EQ(imports(), 1);
    EXPECT_EQ(store->progress(), QStringLiteral("Adding background"));
    const EditRecipe recipe = store->project(id)->edit.recipe;
    EXPECT_EQ(recipe.background, PhotoBackground::image);
    ASSERT_TRUE(recipe.backgroundAsset.has_value());
    // The stored asset holds the normalised form of the generated PNG ("normalized:" followed by
    // its bytes). This shows the file written for the default prompt is the one imported.
    EXPECT_EQ(storage->inner().assets().value(*recipe.backgroundAsset),
        QByteArray("normalized:") + SceneGenerator::png(PlaygroundControls::defaultPrompt()));
    EXPECT_FALSE(store->errorMessage().has_value());
}

TEST_F(AISceneViewTest, AGeneratedFileThatCannotBeReadClosesTheSheetThenSaysWhy)
{
    open();
    click(generate());
    // A path inside the runtime directory that was never written, so the read fails.
    playground->complete(runtime.filePath(QStringLiteral("gone.png")));
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_TRUE(store->errorMessage().has_value());
    // Only the prefix is fixed; the reason after the colon comes from the failed read and is not
    // checked.
    EXPECT_TRUE(store->errorMessage()->startsWith(QStringLiteral("Unable to read gone.png: ")))
        << store->errorMessage()->toStdString();
    EXPECT_EQ(visibleAtError, false);
    EXPECT_FALSE(session->isWorking());
}

TEST_F(AISceneViewTest, APickedPhotoQueuesOneImportAndClosesTheSheet)
{
    open();
    click(sheet->photoButton());
    // The sheet asks the chooser for a single photo under the title checked below.
    ASSERT_TRUE(chooser->isShowing());
    EXPECT_EQ(chooser->requests.value(0).selection, PhotoPickerRequest::Selection::single);
    EXPECT_EQ(chooser->requests.value(0).title, "Choose a Background Photo");
    chooser->answer({ std::make_shared<ScriptedPick>(QByteArray("terrace")) });
    // The sheet closes only after the picked data is handled, so the test waits for it instead of
    // checking at once.
    waitUntil([this] { return !sheet->isVisible(); });
    drain();
    EXPECT_EQ(imports(), 1);
    EXPECT_EQ(store->project(id)->edit.recipe.background, PhotoBackground::image);
    EXPECT_EQ(store->errorMessage(), std::nullopt);
}

TEST_F(AISceneViewTest, APickThatGivesNoPhotoClosesTheSheetThenSaysWhy)
{
    open();
    click(sheet->photoButton());
    // A pick with empty data is treated as an unreadable file: no import is queued and the sheet
    // closes before the message appears.
    chooser->answer({ std::make_shared<ScriptedPick>(QByteArray()) });
    waitUntil([this] { return store->errorMessage().has_value(); });
    EXPECT_EQ(store->errorMessage(), unreadable);
    EXPECT_EQ(visibleAtError, false);
    EXPECT_FALSE(session->isWorking());
    EXPECT_EQ(imports(), 0);
}

TEST_F(AISceneViewTest, ClosingThePickerLeavesTheSheetOpen)
{
    open();
    click(sheet->photoButton());
    // An empty answer means the picker was closed without a choice. The short wait gives any
    // queued reaction time to run before the test checks that nothing happened.
    chooser->answer({});
    QTest::qWait(20);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(session->isWorking());
}

TEST_F(AISceneViewTest, APickedPhotoStillImportsAfterTheSheetHasGone)
{
    open();
    // The third constructor argument is true, and this pick's data is released only by the
    // item->open() call below.
    const auto item = std::make_shared<ScriptedPick>(QByteArray("late"), std::nullopt, true);
    click(sheet->photoButton());
    chooser->answer({ item });
    // The sheet is destroyed before the pick delivers its data, so the import that follows shows
    // it does not need the sheet to still exist.
    sheet.reset();
    item->open();
    waitUntil([this] { return imports() == 1; });
    drain();
    EXPECT_EQ(store->project(id)->edit.recipe.background, PhotoBackground::image);
}

TEST_F(AISceneViewTest, ThePromptFieldGrowsFromThreeToSixLines)
{
    open();
    // Fills the field with the given number of lines and lets pending events run, so the field's
    // new height is applied before it is read.
    const auto heightFor = [this](int lines) {
        QStringList text;
        for (int line = 0; line < lines; ++line)
            text << QStringLiteral("line");
        prompt()->setPlainText(lines == 0 ? QString() : text.join(QLatin1Char('\n')));
        QCoreApplication::processEvents();
        return prompt()->height();
    };
    // For example, 0, 1 and 3 lines give the same height (three lines is the floor), 4 and 6 grow
    // it, and 7 or 40 stay at the six-line height (the cap).
    const int empty = heightFor(0);
    EXPECT_EQ(heightFor(1), empty);
    EXPECT_EQ(heightFor(3), empty);
    const int four = heightFor(4);
    EXPECT_GT(four, empty);
    const int six = heightFor(6);
    EXPECT_GT(six, four);
    EXPECT_EQ(heightFor(7), six);
    EXPECT_EQ(heightFor(40), six);
    // Three lines of text fit without scrolling, six as well.
    heightFor(6);
    EXPECT_FALSE(prompt()->verticalScrollBar()->isVisible());
}

// Exercises the real generator rather than the scripted one, inside a plain host widget that
// parents its preview sheet.
TEST_F(AISceneViewTest, TheGeneratorsSheetReportsItsFileOrNothing)
{
    QWidget host;
    host.show();
    GeneratedScenePlayground generator;
    EXPECT_TRUE(generator.isAvailable());
    EXPECT_FALSE(GeneratedScenePlayground(false).isAvailable());
    for (const bool use : { true, false }) {
        SCOPED_TRACE(use ? "use" : "close");
        // The outer optional stays empty if the callback never ran; an empty inner value means the
        // preview was closed without being used.
        std::optional<std::optional<QString>> reported;
        generator.present(
            &host, QStringLiteral(" a slate shelf "), [&](std::optional<QString> path) { reported = path; });
        auto* preview = host.findChild<ScenePreviewSheet*>();
        ASSERT_NE(preview, nullptr);
        // The scene file exists before the user chooses, so both "use" and "close" start from a
        // written picture.
        ASSERT_TRUE(preview->scenePath().has_value());
        // The picture is named for a screen reader, which hears the description with it.
        auto* picture = preview->findChild<QWidget*>(QStringLiteral("corvia.playground.preview"));
        ASSERT_NE(picture, nullptr);
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(picture);
        EXPECT_EQ(heard->text(QAccessible::Name), QStringLiteral("Generated scene"));
        // The description read to a screen reader is trimmed (" a slate shelf " gives "a slate
        // shelf"), while the file below matches the PNG made from the untrimmed text.
        EXPECT_EQ(heard->text(QAccessible::Description), QStringLiteral("a slate shelf"));
        if (use)
            click(preview->useButton());
        else
            preview->reject();
        ASSERT_TRUE(reported.has_value());
        if (use) {
            ASSERT_TRUE(reported->has_value());
            QFile file(**reported);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), SceneGenerator::png(QStringLiteral(" a slate shelf ")));
        } else {
            EXPECT_FALSE(reported->has_value());
        }
        // Runs pending deferred deletions so the closed preview is really gone. This lets the next
        // iteration's findChild reach the new preview and not the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(host.findChild<ScenePreviewSheet*>(), nullptr);
    }
}
