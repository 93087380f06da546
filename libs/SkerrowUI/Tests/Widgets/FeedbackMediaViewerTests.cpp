/*
 * Tests the feedback media viewer, its movie player and the movie controls, using gtest and Qt's
 * test helpers. Still pictures are decoded on a thread pool through a decode function the test
 * passes in. HeldDecode blocks each decode until the test releases that path, so a test can check
 * what the viewer shows while a decode runs, what happens when an old item's picture arrives after
 * the item changed, and what happens when the viewer is destroyed mid-decode. MovieControls is
 * driven as a state machine from a table of events. The playback test skips itself when ffmpeg or
 * a media backend is missing.
 */
#include "ActivitySpinner.h"
#include "FeedbackCopy.h"
#include "FeedbackMediaFixtures.h"
#include "FeedbackMediaViewer.h"
#include "FeedbackMoviePlayer.h"
#include "SkerrowUITestCeiling.h"

#include <QMediaPlayer>
#include <QMutex>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace SkerrowUI;
using Kind = FeedbackMedia::Kind;
using Press = MovieControls::Press;

namespace {

// Gives a solid picture of a known size and colour, so equality checks can tell a thumbnail from a
// full picture.
QImage filled(QSize size, Qt::GlobalColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// An item over a real file (an attachment checks its content), a small PNG written at `path`
// when nothing is there yet.
FeedbackReport::Item item(
    Kind kind, const QString& path, QImage thumbnail = {}, const QString& contentType = QStringLiteral("image/png"))
{
    // Writing only when nothing is there lets many tests share one path in the shared folder; a
    // held decode ignores the file's content and returns the picture given for its path.
    if (!QFile::exists(path))
        QImage(4, 3, QImage::Format_RGB32).save(path, "PNG");
    return { QUuid::createUuid(),
        SkerrowKit::SkerrowFeedback::Attachment(QStringLiteral("attachment"), contentType, QUrl::fromLocalFile(path)),
        kind, std::move(thumbnail), QSizeF(640, 480), std::nullopt };
}

// A decode that waits until the test lets it finish, giving a picture chosen per path. Each path
// waits for its own release: with one shared gate, whichever waiting decode woke first would end,
// and the test could not say which item's picture lands.
class HeldDecode {
public:
    // The returned lambda captures this, so this object must outlive every decode still running on
    // the pool; the tests release and wait for their decodes before it goes out of scope.
    MediaViewer::Decode decode()
    {
        return [this](const QString& path) {
            // Signals the start before blocking, so waitStarted returns as soon as this decode is
            // running on a pool thread.
            m_started.release();
            // Bounded wait: a path the test never releases still ends after
            // hangCeilingMilliseconds instead of holding a pool thread forever, and it then
            // returns the given picture anyway.
            gate(path).tryAcquire(1, SkerrowUITesting::hangCeilingMilliseconds);
            // A path with no give yields a null QImage, which the viewer treats as a decode that
            // gave nothing; the hash is read here without the lock, so tests call give before any
            // decode starts.
            return m_results.value(path);
        };
    }
    void give(const QString& path, QImage result) { m_results.insert(path, std::move(result)); }
    // Each call consumes one start, so two decodes need two calls; returns false at the ceiling.
    bool waitStarted() { return m_started.tryAcquire(1, SkerrowUITesting::hangCeilingMilliseconds); }
    // A release before the decode reaches its gate is kept as a permit, so the order of release
    // and start does not matter.
    void release(const QString& path) { gate(path).release(); }

private:
    // Reached from both the test thread and pool threads, so map access is locked; operator[]
    // creates the semaphore on first use.
    QSemaphore& gate(const QString& path)
    {
        const QMutexLocker lock(&m_gatesLock);
        return m_gates[path];
    }

    QSemaphore m_started;
    QMutex m_gatesLock;
    // Map nodes never move when other paths are added, so the reference gate hands out stays valid
    // after the lock is dropped.
    std::map<QString, QSemaphore> m_gates;
    QHash<QString, QImage> m_results;
};

// Files of the items, for the whole test program.
QString filePath(const QString& name)
{
    // Function-local static: created on the first call and kept until the program exits, so every
    // test asking for "a.png" gets the same file.
    static QTemporaryDir folder;
    return folder.filePath(name);
}

bool waitForDecode(MediaViewer& viewer)
{
    // qWaitFor runs the event loop while it polls, so a decode result queued from the pool can be
    // delivered; returns false if the ceiling passes first.
    return QTest::qWaitFor([&] { return !viewer.isDecoding(); }, SkerrowUITesting::hangCeilingMilliseconds);
}

} // namespace

TEST(FeedbackMovieControls, FollowsStartPressesAndTheEnd)
{
    // One event and what must hold after it: the request a press returned and whether the controls
    // are enabled and playing.
    struct Step {
        const char* event;
        Press asked;
        bool enabled;
        bool playing;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Before started the controls stay disabled and a press asks nothing; after lost they are
    // disabled again, so later presses also ask nothing.
    const Case cases[] = {
        { "before the player exists", { { "press", Press::none, false, false } } },
        { "pause then play again",
            { { "started", Press::none, true, true }, { "press", Press::pause, true, false },
                { "press", Press::play, true, true } } },
        { "the end offers play",
            { { "started", Press::none, true, true }, { "end", Press::none, true, false },
                { "press", Press::play, true, true } } },
        { "a movie that does not load",
            { { "started", Press::none, true, true }, { "lost", Press::none, false, false },
                { "press", Press::none, false, false } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieControls controls;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.event);
            const QString event = QString::fromLatin1(step.event);
            // Only a press returns a request; for every other event asked stays none and is
            // checked against none.
            Press asked = Press::none;
            if (event == u"press")
                asked = controls.press();
            else if (event == u"started")
                controls.started();
            else if (event == u"end")
                controls.reachedEnd();
            else
                controls.lost();
            EXPECT_EQ(asked, step.asked);
            EXPECT_EQ(controls.enabled(), step.enabled);
            EXPECT_EQ(controls.playing(), step.playing);
            // Title and symbol name what a press would do next: pause while playing, play
            // otherwise.
            EXPECT_EQ(controls.title(), step.playing ? FeedbackCopy::pause() : FeedbackCopy::play());
            EXPECT_EQ(controls.symbol(), step.playing ? u"pause.fill" : u"play.fill");
        }
    }
}

TEST(FeedbackMediaViewer, ShowsThumbnailOrSpinnerUntilTheDecodeAndKeepsThemWhenItGivesNothing)
{
    const QImage thumbnail = filled({ 8, 6 }, Qt::blue);
    const QImage full = filled({ 80, 60 }, Qt::red);
    struct Case {
        const char* name;
        bool hasThumbnail;
        bool decodes;
        bool throws;
    };
    const Case cases[] = {
        { "thumbnail, then the full picture", true, true, false },
        { "spinner, then the full picture", false, true, false },
        { "thumbnail kept when the decode gives nothing", true, false, false },
        { "spinner kept when the decode gives nothing", false, false, false },
        { "spinner kept when the decode throws", false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QThreadPool pool;
        QSemaphore release;
        // Each case's decode waits on release; the throwing case checks that the viewer survives
        // an exception from the decode and keeps the spinner.
        MediaViewer::Decode decode = [&](const QString&) -> QImage {
            release.tryAcquire(1, SkerrowUITesting::hangCeilingMilliseconds);
            if (c.throws)
                throw std::runtime_error("unreadable");
            return c.decodes ? full : QImage();
        };
        MediaViewer viewer(item(Kind::image, filePath(QStringLiteral("a.png")), c.hasThumbnail ? thumbnail : QImage()),
            0, {}, nullptr, decode, &pool);
        viewer.show();
        const auto expectShowing = [&](const QImage& picture) {
            EXPECT_EQ(viewer.shownPicture(), picture);
            // The spinner is visible exactly when there is no picture, and the picture view
            // exactly when there is one.
            EXPECT_EQ(viewer.spinner()->isVisible(), picture.isNull());
            EXPECT_EQ(viewer.pictureView()->isVisible(), !picture.isNull());
        };
        // The decode has started but is held on the semaphore, so this is what the viewer shows
        // before any result.
        ASSERT_TRUE(viewer.isDecoding());
        expectShowing(c.hasThumbnail ? thumbnail : QImage());
        release.release();
        ASSERT_TRUE(waitForDecode(viewer));
        // For example, "thumbnail kept when the decode gives nothing" has decodes false and
        // hasThumbnail true, so the blue 8×6 thumbnail must still show.
        expectShowing(c.decodes ? full : (c.hasThumbnail ? thumbnail : QImage()));
    }
}

TEST(FeedbackMediaViewer, DropsTheDecodeOfAnItemNoLongerShown)
{
    QThreadPool pool;
    // Two threads let b.png's decode start while a.png's is still held; with one thread the second
    // waitStarted would time out.
    pool.setMaxThreadCount(2);
    HeldDecode held;
    const QImage first = filled({ 40, 30 }, Qt::red);
    const QImage second = filled({ 30, 40 }, Qt::green);
    held.give(filePath(QStringLiteral("a.png")), first);
    held.give(filePath(QStringLiteral("b.png")), second);

    MediaViewer viewer(item(Kind::image, filePath(QStringLiteral("a.png"))), 0, {}, nullptr, held.decode(), &pool);
    QSignalSpy finished(&viewer, &MediaViewer::decodeFinished);
    // Makes sure a.png's decode is running before the item changes under it.
    ASSERT_TRUE(held.waitStarted());
    // Index 1 appears later as the accessible name "Image 2": names count from one.
    viewer.setItem(item(Kind::image, filePath(QStringLiteral("b.png"))), 1);
    ASSERT_TRUE(held.waitStarted());

    // The first item's picture lands while the second is still decoding: it must not show. Once
    // its decode has left the pool, what it delivers is queued for the event loop.
    held.release(filePath(QStringLiteral("a.png")));
    // The active count falling from 2 to 1 shows a.png's decode has returned; the 100 ms wait then
    // runs the event loop so its queued picture would be delivered if the viewer took it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pool.activeThreadCount() == 1; }, SkerrowUITesting::hangCeilingMilliseconds));
    QTest::qWait(100);
    EXPECT_TRUE(viewer.image().isNull());
    EXPECT_TRUE(viewer.isDecoding());
    // decodeFinished stays at zero because only the current item's result counts as finished.
    EXPECT_EQ(finished.count(), 0);

    held.release(filePath(QStringLiteral("b.png")));
    ASSERT_TRUE(waitForDecode(viewer));
    // Only b.png's green 30×40 picture is shown, and the signal fires once.
    EXPECT_EQ(viewer.image(), second);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(viewer.pictureView()->accessibleName(), u"Image 2");
}

// The viewer is destroyed while its decode is held; the decode is released only afterwards.
TEST(FeedbackMediaViewer, ClosedWhileDecodingIsSafe)
{
    QThreadPool pool;
    HeldDecode held;
    {
        MediaViewer viewer(item(Kind::image, filePath(QStringLiteral("a.png"))), 0, {}, nullptr, held.decode(), &pool);
        ASSERT_TRUE(held.waitStarted());
    }
    held.release(filePath(QStringLiteral("a.png")));
    // Waits for the decode to leave the pool, then delivers any queued result; the test passes if
    // nothing crashes.
    EXPECT_TRUE(pool.waitForDone(SkerrowUITesting::hangCeilingMilliseconds));
    QCoreApplication::processEvents();
}

TEST(FeedbackMediaViewer, ARemovedFileLeavesTheThumbnail)
{
    // The real decode, of a file the report has already deleted.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("gone.png"));
    const QImage thumbnail = filled({ 8, 6 }, Qt::blue);
    // item writes a PNG because the path is new, and the file is deleted right after, so the
    // viewer's own decode meets a missing file.
    const FeedbackReport::Item removed = item(Kind::image, path, thumbnail);
    ASSERT_TRUE(QFile::remove(path));
    // No decode or pool given, so the viewer's own decode runs.
    MediaViewer viewer(removed, 0, {});
    ASSERT_TRUE(waitForDecode(viewer));
    EXPECT_TRUE(viewer.image().isNull());
    // The failed decode leaves image null but the thumbnail stays shown.
    EXPECT_EQ(viewer.shownPicture(), thumbnail);
}

TEST(FeedbackMediaViewer, DecodesARealPictureWithinTheViewerLimit)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("wide.jpg"));
    ASSERT_TRUE(
        FeedbackMediaFixtures::writePicture(FeedbackMediaFixtures::markedPicture({ 5000, 1000 }), path, "jpeg"));
    MediaViewer viewer(item(Kind::image, path, {}, QStringLiteral("image/jpeg")), 0, {});
    ASSERT_TRUE(waitForDecode(viewer));
    // The long side is brought down to fullPixels and the short side keeps the 5:1 ratio, which
    // gives 819.
    EXPECT_EQ(viewer.image().size(), QSize(MediaViewerMetrics::fullPixels, 819));
}

TEST(FeedbackMediaViewer, IdentifiersNamesAndDone)
{
    int done = 0;
    // Index 2 gives the accessible name "Image 3"; the callback counts Done presses; the decode
    // returns a null picture at once.
    MediaViewer viewer(
        item(Kind::image, filePath(QStringLiteral("a.png")), filled({ 4, 3 }, Qt::blue)), 2, [&] { ++done; }, nullptr,
        [](const QString&) { return QImage(); });
    EXPECT_EQ(viewer.content()->objectName(), u"skerrow.feedback.preview");
    EXPECT_EQ(viewer.doneButton()->objectName(), u"skerrow.feedback.preview.done");
    EXPECT_EQ(viewer.doneButton()->text(), FeedbackCopy::done());
    EXPECT_EQ(viewer.pictureView()->accessibleName(), u"Image 3");
    // A still picture gets no movie player.
    EXPECT_EQ(viewer.moviePlayer(), nullptr);
    viewer.doneButton()->click();
    EXPECT_EQ(done, 1);
    // Waits for the decode to end so none is left running when the viewer is destroyed.
    ASSERT_TRUE(waitForDecode(viewer));
}

TEST(FeedbackMediaViewer, AVideoGetsAPlayerWhoseButtonWaitsForIt)
{
    // A video item starts no decode; its movie player is built, but no QMediaPlayer exists until
    // it is shown.
    MediaViewer viewer(item(Kind::video, filePath(QStringLiteral("movie.mp4")), filled({ 4, 3 }, Qt::blue)), 0, {});
    EXPECT_FALSE(viewer.isDecoding());
    MoviePlayer* movie = viewer.moviePlayer();
    ASSERT_NE(movie, nullptr);
    // Not shown yet: no player, so the button offers Play and is disabled.
    EXPECT_EQ(movie->player(), nullptr);
    EXPECT_EQ(movie->button()->objectName(), u"skerrow.feedback.preview.play");
    EXPECT_EQ(movie->button()->text(), FeedbackCopy::play());
    EXPECT_FALSE(movie->button()->isEnabled());
}

TEST(FeedbackMediaViewer, AMovieThatDoesNotLoadLeavesPlayDisabled)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("broken.mp4"));
    // Writes text with a .mp4 name, so the backend fails to load it.
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a movie at all");
    broken.close();
    MoviePlayer movie(QUrl::fromLocalFile(path));
    // Showing creates the player and starts loading.
    movie.show();
    ASSERT_NE(movie.player(), nullptr);
    // The failed load disables the button, which keeps offering Play.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !movie.button()->isEnabled(); }, SkerrowUITesting::hangCeilingMilliseconds));
    EXPECT_EQ(movie.button()->text(), FeedbackCopy::play());
}

TEST(FeedbackMoviePlayback, PlaysToTheEndWindsBackAndPlaysAgain)
{
    if (!FeedbackMediaFixtures::hasTool(QStringLiteral("ffmpeg")))
        GTEST_SKIP() << "ffmpeg is not installed; no movie to play";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("clip.mp4"));
    // Builds a small clip at 160×120 with ffmpeg.
    ASSERT_TRUE(FeedbackMediaFixtures::makeMovie(path, { 160, 120 }, 1.0, false));

    MoviePlayer movie(QUrl::fromLocalFile(path));
    movie.resize(320, 280);
    movie.show();
    ASSERT_NE(movie.player(), nullptr);
    // Showing starts playback, so the button offers Pause at once.
    EXPECT_EQ(movie.button()->text(), FeedbackCopy::pause());
    (void)QTest::qWaitFor([&] { return movie.player()->mediaStatus() != QMediaPlayer::LoadingMedia; },
        SkerrowUITesting::hangCeilingMilliseconds);
    // No backend, or a load error, means there is nothing to play here, so the test skips rather
    // than fails.
    if (movie.player()->error() != QMediaPlayer::NoError || !movie.controls().hasPlayer())
        GTEST_SKIP() << "no playback backend here: " << movie.player()->errorString().toStdString();

    // Playing turns false when the clip ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !movie.controls().playing(); }, SkerrowUITesting::hangCeilingMilliseconds))
        << "never reached the end";
    EXPECT_NE(movie.player()->playbackState(), QMediaPlayer::PlayingState);
    // At the end the position is wound back to zero and the button offers Play again.
    EXPECT_EQ(movie.player()->position(), 0);
    EXPECT_EQ(movie.button()->text(), FeedbackCopy::play());
    EXPECT_TRUE(movie.button()->isEnabled());

    // One click restarts playback from the start.
    movie.button()->click();
    EXPECT_EQ(movie.button()->text(), FeedbackCopy::pause());
    EXPECT_TRUE(QTest::qWaitFor([&] { return movie.player()->playbackState() == QMediaPlayer::PlayingState; },
        SkerrowUITesting::hangCeilingMilliseconds));

    // Closing the viewer pauses the movie.
    movie.hide();
    EXPECT_EQ(movie.player()->playbackState(), QMediaPlayer::PausedState);
    EXPECT_EQ(movie.button()->text(), FeedbackCopy::play());
}
