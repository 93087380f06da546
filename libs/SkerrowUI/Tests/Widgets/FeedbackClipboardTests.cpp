/*
 * Checks pasting into the feedback note from a clipboard owned by another process on a real X
 * display. Set-up skips unless the platform is xcb and both xclip and xdotool are installed. It
 * then shows the editor with its text view focused and records every batch of picks the editor
 * hands to its media handler. Each test writes a file, has xclip serve it under one MIME type,
 * presses Ctrl+V with xdotool and checks whether the paste became a pick or plain text.
 */
#include "FeedbackFiles.h"
#include "FeedbackScratchRoot.h"
#include "FeedbackTextEditor.h"
#include "SkerrowUITestCeiling.h"
#include "TestFiles.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace SkerrowUI;

namespace {

// Pastes from the X clipboard as a user does: xclip owns the clipboard, xdotool types Ctrl+V
// into the focused note. Runs only on a real X display (Tools/run-clipboard-checks starts one);
// offscreen there is no clipboard of another process to read.
class FeedbackClipboardTest : public FeedbackScratchRoot {
protected:
    void SetUp() override
    {
        // The platform check comes first, and TearDown repeats it before touching the clipboard.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (Tools/run-clipboard-checks)";
        for (const char* tool : { "xclip", "xdotool" })
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is missing; scripts/setup installs it";
        FeedbackScratchRoot::SetUp();
        // Each call of the handler is one batch, so handed.size() counts the hand-offs and
        // handed[i] holds one paste's picks.
        editor.setMediaHandler([this](std::vector<FeedbackPick> picks) { handed.push_back(std::move(picks)); });
        editor.resize(400, 200);
        editor.show();
        editor.activateWindow();
        // xdotool types into whatever window has focus, so the editor must be active with its text
        // view focused before any key is sent.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
        ASSERT_TRUE(editor.textView()->hasFocus());
    }
    void TearDown() override
    {
        // Takes the clipboard back from xclip, which then ends.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QGuiApplication::clipboard()->clear();
        FeedbackScratchRoot::TearDown();
    }

    // Hands `file` to xclip as the clipboard's `type` and waits until this process sees it.
    void copy(const QString& file, const QString& type)
    {
        // xclip forks a child that serves the selection; the parent returns at once.
        ASSERT_EQ(QProcess::execute(QStringLiteral("xclip"),
                      { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), type,
                          QStringLiteral("-i"), file }),
            0);
        // Polls for up to five seconds until this process's clipboard offers the type, so the
        // paste does not race xclip taking the selection.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QMimeData* data = QGuiApplication::clipboard()->mimeData();
                return data && data->formats().contains(type);
            },
            5000));
    }
    void pressPaste()
    {
        // The key reaches the focused window through the X server rather than Qt's event queue, so
        // the tests poll for its effect.
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("ctrl+v") }), 0);
    }

    QTemporaryDir files;
    FeedbackTextEditor editor { QStringLiteral("What happened?") };
    std::vector<std::vector<FeedbackPick>> handed;
};

} // namespace

TEST_F(FeedbackClipboardTest, APastedScreenshotBecomesOneOwnedPick)
{
    QImage shot(32, 24, QImage::Format_RGB32);
    shot.fill(Qt::darkYellow);
    const QString file = files.filePath(QStringLiteral("x.png"));
    ASSERT_TRUE(shot.save(file, "PNG"));
    copy(file, QStringLiteral("image/png"));

    pressPaste();
    // After the first hand-off, the extra 100 ms wait gives a second, duplicate hand-off time to
    // show up before the count is checked.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !handed.empty(); }, SkerrowUITesting::hangCeilingMilliseconds));
    QTest::qWait(100);
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_EQ(handed[0].size(), 1u);
    const FeedbackPick& pick = handed[0][0];
    EXPECT_TRUE(pick.isOwned);
    // The pasted picture is written as an owned PNG in the incoming files folder, byte for byte as
    // copied, and nothing is added to the note's text.
    EXPECT_EQ(QFileInfo(pick.path).absolutePath(), FeedbackFiles::incoming().path);
    EXPECT_EQ(QFileInfo(pick.path).suffix(), QStringLiteral("png"));
    EXPECT_EQ(Platform::testing::readFile(pick.path), Platform::testing::readFile(file)) << "written as copied";
    EXPECT_TRUE(editor.text().isEmpty());
}

TEST_F(FeedbackClipboardTest, ACopiedDocumentFallsBackToText)
{
    const QString pdf = files.filePath(QStringLiteral("manual.pdf"));
    // The PDF needs only a header line. The URI list is one encoded file URL ending in CRLF, as
    // text/uri-list lines do.
    Platform::testing::writeFile(pdf, "%PDF-1.4\n");
    const QString list = files.filePath(QStringLiteral("copied.uri"));
    Platform::testing::writeFile(list, QUrl::fromLocalFile(pdf).toEncoded() + "\r\n");
    copy(list, QStringLiteral("text/uri-list"));

    pressPaste();
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return !editor.text().isEmpty(); }, SkerrowUITesting::hangCeilingMilliseconds));
    // A copied file that is not a picture or video becomes text naming it, not a pick.
    EXPECT_TRUE(editor.text().contains(QLatin1String("manual.pdf"))) << editor.text().toStdString();
    // Waits a little after the text appears, so that a late hand-off of the file would still be
    // caught by the empty check.
    QTest::qWait(100);
    EXPECT_TRUE(handed.empty());
}
