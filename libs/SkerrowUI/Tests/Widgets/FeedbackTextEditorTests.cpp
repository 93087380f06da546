/*
 * Tests the feedback text editor's paste and drop handling, its link to the text model, its focus
 * and its layout. Offer builds the QMimeData a source would offer. The fixture's paste helper puts
 * it on the clipboard and calls the view's paste; drop sends a drag entry and then a drop to the
 * viewport. File URLs found in the data go to the media handler set in SetUp, which records each
 * batch in handed. Image bytes are first written to a new file in the incoming folder, so
 * awaitWritten waits for that batch. Text the editor reads goes into the note instead.
 */
#include "FeedbackFiles.h"
#include "FeedbackScratchRoot.h"
#include "FeedbackTextEditor.h"
#include "SkerrowUITestCeiling.h"
#include "TestFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace SkerrowUI;

namespace {

// Starts with the standard eight-byte PNG signature, followed by filler bytes.
const QByteArray pngBytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + "png body";

// Data as a source offers it; what is not set is absent.
struct Offer {
    // Defaulted arguments let a case give only URLs, or URLs and text, in brace form.
    Offer(QList<QUrl> urls = {}, QString text = {}, std::vector<std::pair<QString, QByteArray>> data = {})
        : urls(std::move(urls))
        , text(std::move(text))
        , data(std::move(data))
    {
    }

    QList<QUrl> urls;
    QString text;
    std::vector<std::pair<QString, QByteArray>> data;

    // Returns a new object: paste hands it to the clipboard, which takes ownership, while drop
    // holds it in a unique_ptr.
    QMimeData* make() const
    {
        auto* made = new QMimeData;
        // Unset parts are skipped, so an absent format is really absent; isNull tells text that
        // was never set from empty text.
        if (!urls.isEmpty())
            made->setUrls(urls);
        if (!text.isNull())
            made->setText(text);
        for (const auto& [type, bytes] : data)
            made->setData(type, bytes);
        return made;
    }
};

class FeedbackTextEditorTest : public FeedbackScratchRoot {
protected:
    void SetUp() override
    {
        FeedbackScratchRoot::SetUp();
        Platform::testing::writeFile(photo(), pngBytes);
        Platform::testing::writeFile(manual(), "%PDF-1.4\n");
        // Each handled paste or drop that yields media pushes one batch of picks.
        editor.setMediaHandler([this](std::vector<FeedbackPick> picks) { handed.push_back(std::move(picks)); });
    }
    void TearDown() override
    {
        // Clears the clipboard so the next test does not start with this test's data.
        QGuiApplication::clipboard()->clear();
        FeedbackScratchRoot::TearDown();
    }

    QString photo() const { return m_files.filePath(QStringLiteral("photo.png")); }
    QString manual() const { return m_files.filePath(QStringLiteral("manual.pdf")); }
    FeedbackTextView& view() { return *editor.textView(); }

    void paste(const Offer& offer)
    {
        QGuiApplication::clipboard()->setMimeData(offer.make());
        view().paste();
    }
    void drop(const Offer& offer)
    {
        const std::unique_ptr<QMimeData> data(offer.make());
        // Qt delivers a drop only to the widget that took the drag's entry.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view().viewport(), &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view().viewport(), &event);
    }
    // The one pick of a written image once its write has finished.
    FeedbackPick awaitWritten()
    {
        // EXPECT rather than ASSERT because this helper returns a value; a wrong batch count
        // returns an empty pick, so later checks fail instead of indexing out of range.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !handed.empty(); }, SkerrowUITesting::hangCeilingMilliseconds));
        if (handed.size() != 1 || handed[0].size() != 1)
            return {};
        return handed[0][0];
    }

    QTemporaryDir m_files;
    // The title given here becomes the view's accessible name.
    FeedbackTextEditor editor { QStringLiteral("What happened?") };
    std::vector<std::vector<FeedbackPick>> handed;
};

} // namespace

TEST_F(FeedbackTextEditorTest, IsAPlainNoteFieldNamedForAssistiveTechnology)
{
    EXPECT_EQ(view().objectName(), QStringLiteral("skerrow.feedback.message"));
    EXPECT_EQ(view().accessibleName(), QStringLiteral("What happened?"));
    EXPECT_TRUE(view().isUndoRedoEnabled());
    editor.resize(300, 200);
    editor.show();
    // The text area is inset 4 pixels from the left and 8 from the top.
    EXPECT_EQ(view().viewport()->geometry().topLeft(), QPoint(4, 8)) << "the text sits 4 in and 8 down";
    EXPECT_EQ(editor.sizeHint().height(), 160);
    EXPECT_EQ(editor.minimumSizeHint().height(), 64);
}

TEST_F(FeedbackTextEditorTest, PastingReadsFilesThenTextThenImageData)
{
    const QUrl photoUrl = QUrl::fromLocalFile(photo());
    const QUrl manualUrl = QUrl::fromLocalFile(manual());
    struct Case {
        const char* name;
        Offer offer;
        QString inserted;
        std::vector<std::vector<FeedbackPick>> handed;
    };
    // A file URL with its path as text hands an unowned pick and inserts nothing; a PDF is not
    // media, so its path text is inserted; text offered with image bytes inserts only the text.
    const std::vector<Case> cases = {
        { "image files with their names as text", { { photoUrl }, photo() }, "", { { { photo(), false } } } },
        { "a document falls back to its text", { { manualUrl }, manual() }, manual(), {} },
        { "text and an image give the text only", { {}, "caption", { { "image/png", pngBytes } } }, "caption", {} },
    };
    for (const Case& c : cases) {
        view().clear();
        handed.clear();
        paste(c.offer);
        EXPECT_EQ(view().toPlainText(), c.inserted) << c.name;
        EXPECT_EQ(handed, c.handed) << c.name;
    }
}

TEST_F(FeedbackTextEditorTest, PastedImageDataBecomesOneOwnedFileInTheIncomingFolder)
{
    // JPEG bytes come first in the offer, but the PNG bytes are the ones written.
    paste({ {}, {}, { { QStringLiteral("image/jpeg"), "jfif" }, { QStringLiteral("image/png"), pngBytes } } });
    const FeedbackPick pick = awaitWritten();
    EXPECT_TRUE(pick.isOwned);
    const QFileInfo file(pick.path);
    // Owned picks are written to the incoming folder under a UUID name with the chosen type's
    // suffix.
    EXPECT_EQ(file.absolutePath(), FeedbackFiles::incoming().path);
    EXPECT_EQ(file.suffix(), QStringLiteral("png"));
    EXPECT_FALSE(QUuid::fromString(file.completeBaseName()).isNull());
    EXPECT_EQ(Platform::testing::readFile(pick.path), pngBytes);
    // Image data inserts no text.
    EXPECT_TRUE(view().toPlainText().isEmpty());
}

TEST_F(FeedbackTextEditorTest, DropsTakeTheFirstTypeTheViewReads)
{
    struct Case {
        const char* name;
        Offer offer;
        QString extension; // of the one owned pick; empty for none
        QString inserted;
    };
    // A drop reads text before PNG and PNG before TIFF, whatever order the offer lists them in.
    const std::vector<Case> cases = {
        { "TIFF only", { {}, {}, { { "image/tiff", "tiff bytes" } } }, "tiff", "" },
        { "PNG before TIFF", { {}, {}, { { "image/tiff", "t" }, { "image/png", pngBytes } } }, "png", "" },
        { "text before PNG", { {}, "dropped words", { { "image/png", pngBytes } } }, "", "dropped words" },
    };
    for (const Case& c : cases) {
        view().clear();
        handed.clear();
        drop(c.offer);
        // Only the image-data cases write a file; the text case hands nothing on.
        if (!c.extension.isEmpty()) {
            EXPECT_EQ(QFileInfo(awaitWritten().path).suffix(), c.extension) << c.name;
        }
        EXPECT_EQ(view().toPlainText(), c.inserted) << c.name;
    }
    // A drop of files hands them on as they are.
    handed.clear();
    drop({ { QUrl::fromLocalFile(photo()) } });
    // Dropped files are handed on at once, unowned, with no write to wait for.
    EXPECT_EQ(handed, (std::vector<std::vector<FeedbackPick>> { { { photo(), false } } }));
}

TEST_F(FeedbackTextEditorTest, MediaWithoutAHandlerIsTakenAndDropped)
{
    // This editor has no media handler.
    FeedbackTextEditor bare(QStringLiteral("What happened?"));
    QGuiApplication::clipboard()->setMimeData(Offer { {}, {}, { { QStringLiteral("image/png"), pngBytes } } }.make());
    bare.textView()->paste();
    QGuiApplication::clipboard()->setMimeData(Offer { { QUrl::fromLocalFile(photo()) }, photo() }.make());
    bare.textView()->paste();
    // Gives any write that had started time to show up before the checks.
    QTest::qWait(50);
    // Media is taken and dropped: the file's path text is not inserted as a fallback either.
    EXPECT_TRUE(bare.text().isEmpty()) << "neither the data nor the names went into the text";
    EXPECT_FALSE(QDir(FeedbackFiles::incoming().path).exists()) << "nothing was written";
}

TEST_F(FeedbackTextEditorTest, PasteIsOfferedForMediaWhileEditable)
{
    struct Case {
        const char* name;
        Offer offer;
        bool readOnly;
        bool enabled;
    };
    const std::vector<Case> cases = {
        { "only an image, empty editor", { {}, {}, { { "image/png", pngBytes } } }, false, true },
        { "an image file", { { QUrl::fromLocalFile(photo()) } }, false, true },
        { "text", { {}, "words" }, false, true },
        // Qt reads a link as its text, so the standard rule offers Paste for it.
        { "a document's link", { { QUrl::fromLocalFile(manual()) } }, false, true },
        { "neither text nor media", { {}, {}, { { "application/pdf", "%PDF" } } }, false, false },
        { "an image, read-only", { {}, {}, { { "image/png", pngBytes } } }, true, false },
        { "text, read-only", { {}, "words" }, true, false },
    };
    for (const Case& c : cases) {
        QGuiApplication::clipboard()->setMimeData(c.offer.make());
        view().setReadOnly(c.readOnly);
        EXPECT_EQ(view().pasteEnabled(), c.enabled) << c.name;
        // The view's own answer and the edit-target query must agree in every case.
        EXPECT_EQ(view().canPerform(InterfaceComponents::EditTarget::Action::paste), c.enabled) << c.name;
    }
}

TEST_F(FeedbackTextEditorTest, AnEqualTextKeepsSelectionAndUndo)
{
    QStringList edited;
    QObject::connect(&editor, &FeedbackTextEditor::textEdited, [&](const QString& text) { edited.append(text); });
    // Each of the five keystrokes emits textEdited, so the model sees every change.
    QTest::keyClicks(&view(), QStringLiteral("crash"));
    EXPECT_EQ(edited.last(), QStringLiteral("crash"));
    EXPECT_EQ(edited.size(), 5) << "every change reaches the model";

    QTextCursor cursor = view().textCursor();
    cursor.setPosition(1);
    // Selects positions 1 to 3 of "crash", that is "ra".
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    view().setTextCursor(cursor);
    // Setting text equal to the current text leaves the document alone, so the selection and the
    // undo history survive.
    editor.setText(QStringLiteral("crash"));
    EXPECT_EQ(view().textCursor().selectedText(), QStringLiteral("ra"));
    EXPECT_TRUE(view().document()->isUndoAvailable());

    // A different text does replace the contents.
    editor.setText(QStringLiteral("hang"));
    EXPECT_EQ(view().toPlainText(), QStringLiteral("hang"));
}

TEST_F(FeedbackTextEditorTest, TakesTheFocusOnItsFirstShowOnly)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* other = new QLineEdit;
    column->addWidget(other);
    auto* note = new FeedbackTextEditor(QStringLiteral("What happened?"));
    column->addWidget(note);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The note takes focus on its first show even though the line edit comes first in the layout.
    EXPECT_EQ(window.focusWidget(), note->textView());

    other->setFocus();
    note->hide();
    // A later show does not take focus back from the line edit.
    note->show();
    EXPECT_EQ(window.focusWidget(), other);
}

TEST_F(FeedbackTextEditorTest, TabLeavesTheNoteForTheNextControl)
{
    // The note once kept Tab as a character, and a keyboard user could not get past it.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* note = new FeedbackTextEditor(QStringLiteral("What happened?"));
    column->addWidget(note);
    auto* next = new QLineEdit;
    column->addWidget(next);
    window.show();
    // Makes the window active so focus changes and key presses reach the widgets.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    note->textView()->setFocus();
    QTest::keyClicks(note->textView(), QStringLiteral("It froze"));
    QTest::keyClick(note->textView(), Qt::Key_Tab);
    // Tab moves focus to the next control and adds no tab character to the note.
    EXPECT_TRUE(next->hasFocus());
    EXPECT_EQ(note->text(), QStringLiteral("It froze"));
}
