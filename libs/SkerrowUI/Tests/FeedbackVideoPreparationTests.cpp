/*
 * Exercises the video path of attachment preparation on real movies built with ffmpeg, and the
 * pure helpers that decide how a movie is handled. Each fixture test records preparation through a
 * TraceLog, whose trace callback keeps the text after "stage=" from every line written. It then
 * compares those stages and the prepared attachment with what ffprobe, exiftool and ffmpeg's
 * stream hashes report about the output. SetUp requires all three tools before each test. The
 * helper tests at the end call videoPlan, knownContainer, hasLocation and uprightSize directly
 * with tables of cases.
 */
#include "FeedbackMediaFixtures.h"
#include "FeedbackNotice.h"
#include "FeedbackPreparation.h"
#include "FeedbackPreparationTesting.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace SkerrowUI;
using namespace SkerrowUI::FeedbackMedia;
using namespace FeedbackMediaFixtures;
using Platform::testing::readFile;
using Platform::testing::writeFile;

namespace {

// The stages (with their details) a trace wrote, in order.
class TraceLog {
public:
    Observability::TestTrace trace(const QString& id)
    {
        // Appends are locked because preparation may write lines from other threads. A line
        // without "stage=" captures an empty string, which is still appended.
        return Observability::TestTrace(QStringLiteral("skerrow.media"), id, true, [this](const QString& line) {
            // The greedy group runs to the end of the line, so all of a stage's details are kept
            // along with its name.
            static const QRegularExpression stage(QStringLiteral("stage=(.*)$"));
            const QMutexLocker lock(&m_mutex);
            m_lines.append(stage.match(line).captured(1).trimmed());
        });
    }
    QStringList lines() const
    {
        const QMutexLocker lock(&m_mutex);
        // Returns a copy taken under the lock, so callers can iterate while tracing goes on.
        return m_lines;
    }
    void clear()
    {
        const QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }
    QStringList stages() const
    {
        QStringList names;
        // Keeps only the first space-separated word, e.g. "video-tracks.end count=1" becomes
        // "video-tracks.end".
        for (const QString& line : lines())
            names.append(line.section(QLatin1Char(' '), 0, 0));
        return names;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};

class FeedbackVideoPreparationTest : public FeedbackPreparationTest {
protected:
    void SetUp() override { requireTools({ "ffmpeg", "ffprobe", "exiftool" }); }

    Result prepareTraced(const QString& path, const FeedbackFiles::Directory& into)
    {
        // The pick is not owned, so the source file stays in place for comparison; the trace id is
        // the file's name.
        return prepareVideo({ path, false }, into, m_log.trace(QFileInfo(path).fileName()));
    }
    Prepared prepared(const QString& path) { return preparedOf(prepareTraced(path, report())); }

    // Packet hashes per stream, as FFmpeg's stream-copy reads them.
    static QString packetHashes(const QString& path)
    {
        // Stream-copies video and any audio ("0:a?" also accepts none) into the streamhash muxer,
        // so two files give equal text only when their packets match, whatever their container or
        // tags.
        return run(QStringLiteral("ffmpeg"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
                QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("0:a?"), QStringLiteral("-c"),
                QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("streamhash"), QStringLiteral("-") });
    }
    static QString probe(const QString& path)
    {
        // Dumps format and stream fields including tags, which is where the location checks below
        // look.
        return run(QStringLiteral("ffprobe"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                QStringLiteral("-show_streams"), path });
    }

    TraceLog m_log;
};

} // namespace

TEST_F(FeedbackVideoPreparationTest, QuickTimeWithoutLocationIsCopiedWithDurationAndThumbnail)
{
    const QString path = source(QStringLiteral("clip.mov"));
    ASSERT_TRUE(makeMovie(path, { 640, 360 }, 10, true));

    const Prepared result = prepared(path);
    EXPECT_EQ(result.attachment.name, QStringLiteral("video"));
    EXPECT_EQ(result.attachment.contentType, QStringLiteral("video/quicktime"));
    EXPECT_EQ(result.kind, Kind::video);
    EXPECT_EQ(QFileInfo(fileOf(result)).suffix(), QStringLiteral("mov"));
    EXPECT_FALSE(run(QStringLiteral("cmp"), { path, fileOf(result) }).isNull());
    ASSERT_TRUE(result.duration);
    EXPECT_EQ(result.duration->seconds, 10);
    // 640×360 scaled to 480 wide keeps 16:9, which makes 270 high.
    EXPECT_EQ(result.thumbnail.size(), QSize(480, 270));
    EXPECT_EQ(result.pixelSize, QSizeF(640, 360));

    // metadata.end's count is read back from the fifth recorded line, because the test does not
    // fix how many keys ffmpeg writes. The copy stages appear with no export, since the movie is
    // QuickTime and has no location.
    const QStringList expected {
        QStringLiteral("prepare.begin"),
        QStringLiteral("video-tracks.begin bytes=%1").arg(QFileInfo(path).size()),
        QStringLiteral("video-tracks.end count=1"),
        QStringLiteral("metadata.begin"),
        QStringLiteral("metadata.end count=%1").arg(m_log.lines().value(4).section(QLatin1Char('='), 1)),
        QStringLiteral("all-tracks.begin"),
        QStringLiteral("all-tracks.end count=2"),
        QStringLiteral("track-metadata.begin track=0"),
        QStringLiteral("track-metadata.end track=0"),
        QStringLiteral("track-metadata.begin track=1"),
        QStringLiteral("track-metadata.end track=1"),
        QStringLiteral("compatibility.begin knownContainer=true"),
        QStringLiteral("compatibility.end mp4Compatible=true"),
        QStringLiteral("copy.begin contentType=video/quicktime"),
        QStringLiteral("copy.end attached=true"),
        QStringLiteral("duration.begin"),
        QStringLiteral("duration.end available=true"),
        QStringLiteral("thumbnail.begin"),
        QStringLiteral("thumbnail.end"),
        QStringLiteral("dimensions.begin"),
        QStringLiteral("dimensions.end"),
        QStringLiteral("prepare.end cancelled=false"),
    };
    EXPECT_EQ(m_log.lines(), expected);
}

// Located movies are remuxed: the same packets, none of the location, their own container.
TEST_F(FeedbackVideoPreparationTest, LocatedMoviesAreRemuxedWithoutTheirLocation)
{
    struct Case {
        const char* name;
        QStringList metadata;
        const char* contentType;
        const char* extension;
    };
    const QString iso6709 = QStringLiteral("+48.8577+002.2950+010.000/");
    const Case cases[] = {
        { "phone.mov",
            { QStringLiteral("-movflags"), QStringLiteral("use_metadata_tags"), QStringLiteral("-metadata"),
                QStringLiteral("com.apple.quicktime.location.ISO6709=") + iso6709 },
            "video/quicktime", "mov" },
        { "user-data.mov", { QStringLiteral("-metadata"), QStringLiteral("location=") + iso6709 }, "video/quicktime",
            "mov" },
        // FFmpeg stores this key as the standard location box; the letter case of keys is
        // covered by the table of keys below.
        { "mixed-case.mp4",
            { QStringLiteral("-movflags"), QStringLiteral("use_metadata_tags"), QStringLiteral("-metadata"),
                QStringLiteral("LoCaTiOn=") + iso6709 },
            "video/mp4", "mp4" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = source(QString::fromLatin1(c.name));
        // Every case also tags the audio language, so the output can show that tags other than
        // location survive.
        ASSERT_TRUE(makeMovie(path, { 320, 240 }, 2, true,
            c.metadata + QStringList { QStringLiteral("-metadata:s:a"), QStringLiteral("language=fra") }));
        const QString latitude = QStringLiteral("+48.8577");
        // The source must carry the latitude, otherwise its absence afterwards would prove
        // nothing.
        ASSERT_TRUE(probe(path).contains(latitude));

        const Prepared result = prepared(path);
        EXPECT_EQ(result.attachment.contentType, QString::fromLatin1(c.contentType));
        EXPECT_EQ(QFileInfo(fileOf(result)).suffix(), QString::fromLatin1(c.extension));
        EXPECT_TRUE(m_log.stages().contains(QStringLiteral("export.begin")));
        const QString probed = probe(fileOf(result));
        EXPECT_FALSE(probed.contains(latitude)) << probed.toStdString();
        // Matches any tag key containing "location" in any letter case.
        const QRegularExpression locationTag(
            QStringLiteral("TAG:[^=\\n]*location"), QRegularExpression::CaseInsensitiveOption);
        EXPECT_FALSE(probed.contains(locationTag)) << probed.toStdString();
        EXPECT_TRUE(probed.contains(QLatin1String("TAG:language=fra")));
        const QString tags = run(QStringLiteral("exiftool"),
            { QStringLiteral("-ee"), QStringLiteral("-a"), QStringLiteral("-G1"), fileOf(result) });
        // -ee also reads embedded streams, so GPS data in timed metadata is caught too.
        EXPECT_FALSE(tags.contains(QLatin1String("GPS"))) << tags.toStdString();
        EXPECT_FALSE(packetHashes(path).isEmpty());
        // Equal packet hashes show the movie was remuxed rather than re-encoded.
        EXPECT_EQ(packetHashes(fileOf(result)), packetHashes(path));
        ASSERT_TRUE(result.duration);
        EXPECT_EQ(result.duration->seconds, 2);
    }
}

TEST_F(FeedbackVideoPreparationTest, OtherContainersAreRemuxedIntoMpeg4WhenTheirStreamsFit)
{
    const QString path = source(QStringLiteral("camera.mkv"));
    ASSERT_TRUE(makeMovie(path, { 320, 240 }, 1, true));
    const Prepared result = prepared(path);
    EXPECT_EQ(result.attachment.contentType, QStringLiteral("video/mp4"));
    EXPECT_EQ(QFileInfo(fileOf(result)).suffix(), QStringLiteral("mp4"));
    // Matroska is not a known container, but its streams fit MPEG-4, so the expected output is
    // mp4.
    EXPECT_TRUE(m_log.lines().contains(QStringLiteral("compatibility.begin knownContainer=false")));
    EXPECT_TRUE(m_log.lines().contains(QStringLiteral("compatibility.end mp4Compatible=true")));
    EXPECT_EQ(packetHashes(fileOf(result)), packetHashes(path));
}

TEST_F(FeedbackVideoPreparationTest, QuarterTurnedMovieReportsItsUprightSize)
{
    const QString path = source(QStringLiteral("portrait.mov"));
    ASSERT_TRUE(makeMovie(path, { 1920, 1080 }, 1, false));
    ASSERT_TRUE(tag(path, { QStringLiteral("-Rotation=90") }));
    const Prepared result = prepared(path);
    // The 90° rotation swaps the stored 1920×1080 to 1080×1920 upright, and the thumbnail follows
    // at 270×480.
    EXPECT_EQ(result.pixelSize, QSizeF(1080, 1920));
    EXPECT_EQ(result.thumbnail.size(), QSize(270, 480));
}

TEST_F(FeedbackVideoPreparationTest, SizeIsCheckedBeforeTheMovieIsOpened)
{
    struct Case {
        const char* name;
        std::int64_t bytes;
        Failure failure;
        QStringList stages;
    };
    const std::int64_t limit = FeedbackBudget::maxBytes;
    // Only limit + 1 is tooLarge. A zero-byte file is unreadable before any track is read, while
    // exactly the limit goes on to the track stage.
    const Case cases[] = {
        { "huge.mov", limit + 1, Failure::tooLarge,
            { QStringLiteral("prepare.begin"), QStringLiteral("prepare.end") } },
        { "empty.mov", 0, Failure::unreadable, { QStringLiteral("prepare.begin"), QStringLiteral("prepare.end") } },
        // Exactly the limit passes the size check; the zeros then make no movie.
        { "limit.mov", limit, Failure::unreadable,
            { QStringLiteral("prepare.begin"), QStringLiteral("video-tracks.begin"),
                QStringLiteral("video-tracks.failed"), QStringLiteral("prepare.end") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = source(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(c.bytes));
        file.close();
        m_log.clear();
        EXPECT_EQ(failureOf(prepareTraced(path, report())), c.failure);
        EXPECT_EQ(m_log.stages(), c.stages);
        QFile::remove(path);
    }
    // No case may leave a file in the report folder.
    EXPECT_TRUE(reportFiles().isEmpty());
}

TEST_F(FeedbackVideoPreparationTest, MoviesWithoutPicturesAreUnreadable)
{
    const QString audio = source(QStringLiteral("voice.mov"));
    // A one-second sine tone encoded as AAC gives a movie with sound but no picture.
    ASSERT_FALSE(run(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("sine=duration=1"), QStringLiteral("-c:a"), QStringLiteral("aac"),
            audio })
                     .isNull());
    EXPECT_EQ(failureOf(prepareTraced(audio, report())), Failure::unreadable);
    // mid(1) skips prepare.begin; zero video tracks ends preparation right there.
    EXPECT_EQ(m_log.lines().mid(1),
        QStringList({ QStringLiteral("video-tracks.begin bytes=%1").arg(QFileInfo(audio).size()),
            QStringLiteral("video-tracks.end count=0"), QStringLiteral("prepare.end cancelled=false") }));

    const QString text = source(QStringLiteral("notes.mov"));
    writeFile(text, "not a movie at all");
    EXPECT_EQ(failureOf(prepareTraced(text, report())), Failure::unreadable);
    EXPECT_TRUE(reportFiles().isEmpty());
}

// A report folder that can't be made fails the copy and then the export: nothing is left, and
// the movie is unreadable rather than half attached.
TEST_F(FeedbackVideoPreparationTest, FailedExportLeavesNoFile)
{
    const QString path = source(QStringLiteral("clip.mov"));
    ASSERT_TRUE(makeMovie(
        path, { 160, 120 }, 1, false, { QStringLiteral("-metadata"), QStringLiteral("location=+48.85+002.29/") }));
    // A plain file named "blocked" makes the folder blocked/report impossible to create.
    writeFile(source(QStringLiteral("blocked")), "a file where the report folder's parent should be");
    const FeedbackFiles::Directory blocked { source(QStringLiteral("blocked/report")) };

    EXPECT_EQ(failureOf(prepareTraced(path, blocked)), Failure::unreadable);
    EXPECT_TRUE(m_log.stages().contains(QStringLiteral("export.failed")));
    // The folder is expected to hold two files, so no partial output is left there.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(FeedbackVideoPreparationTest, PrepareSendsMoviesDownTheVideoPathAndDeletesOwnedOnes)
{
    const QString path = source(QStringLiteral("dropped.mp4"));
    ASSERT_TRUE(makeMovie(path, { 160, 120 }, 1, false));
    // The pick is owned here, so the source must be deleted once it is prepared.
    const Result result = prepare({ path, true }, report());
    ASSERT_TRUE(std::holds_alternative<Prepared>(result));
    EXPECT_EQ(std::get<Prepared>(result).attachment.contentType, QStringLiteral("video/mp4"));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(FeedbackVideoHelpers, PlanCopiesOnlyKnownContainersWithoutLocation)
{
    struct Case {
        std::optional<Container> known;
        bool located;
        bool mp4Compatible;
        VideoPlan plan;
    };
    const QString mov = QStringLiteral("video/quicktime");
    const QString mp4 = QStringLiteral("video/mp4");
    // Columns are known container, located, mp4Compatible, then the plan. Only a known container
    // without location is copied as is; any other movie is remuxed, into MPEG-4 if its streams fit
    // and otherwise into QuickTime.
    const Case cases[] = {
        { Container::quickTime, false, false, { true, mov, Container::quickTime } },
        { Container::quickTime, true, true, { false, mov, Container::quickTime } },
        { Container::mpeg4, false, false, { true, mp4, Container::mpeg4 } },
        { Container::mpeg4, true, false, { false, mp4, Container::mpeg4 } },
        { std::nullopt, false, true, { false, mp4, Container::mpeg4 } },
        { std::nullopt, true, true, { false, mp4, Container::mpeg4 } },
        { std::nullopt, false, false, { false, mov, Container::quickTime } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(videoPlan(c.known, c.located, c.mp4Compatible), c.plan);

    // The extension is matched case-insensitively, and "/a/mov" has no extension at all, so it is
    // not known.
    EXPECT_EQ(knownContainer(QStringLiteral("/a/b.MOV")), Container::quickTime);
    EXPECT_EQ(knownContainer(QStringLiteral("/a/b.m4v")), Container::mpeg4);
    EXPECT_EQ(knownContainer(QStringLiteral("/a/b.mkv")), std::nullopt);
    EXPECT_EQ(knownContainer(QStringLiteral("/a/mov")), std::nullopt);
}

// Metadata that could not all be read counts as located, so it goes through the export's filter.
TEST(FeedbackVideoHelpers, LocationFromKeysTimedMetadataOrUnreadMetadata)
{
    struct Case {
        MovieMetadata metadata;
        bool located;
    };
    // Keys match "location" in any letter case, and as part of a longer key such as
    // "LoCaTiOn.note".
    const Case cases[] = {
        { {}, false },
        { { { QStringLiteral("creation_time"), QStringLiteral("handler_name") } }, false },
        { { { QStringLiteral("location") } }, true },
        { { { QStringLiteral("com.apple.quicktime.location.ISO6709") } }, true },
        { { { QStringLiteral("LoCaTiOn.note") } }, true },
        { { {}, true, true }, true },
        { { {}, false, false }, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasLocation(c.metadata), c.located) << c.metadata.keys.join(QLatin1Char(',')).toStdString();
}

TEST(FeedbackVideoHelpers, UprightSizeAppliesTheDisplayMatrix)
{
    // one is 1.0 in 16.16 fixed point and w is 1.0 in 2.30, the formats a movie display matrix
    // uses for its first two columns and its last column.
    constexpr std::int32_t one = 1 << 16;
    constexpr std::int32_t w = 1 << 30;
    struct Case {
        std::optional<std::array<std::int32_t, 9>> matrix;
        QSize upright;
    };
    // Identity and the 180° matrix keep 1920×1080; the two quarter turns swap it to 1080×1920.
    const Case cases[] = {
        { std::nullopt, { 1920, 1080 } },
        { std::array<std::int32_t, 9> { one, 0, 0, 0, one, 0, 0, 0, w }, { 1920, 1080 } },
        { std::array<std::int32_t, 9> { 0, one, 0, -one, 0, 0, 0, 0, w }, { 1080, 1920 } },
        { std::array<std::int32_t, 9> { 0, -one, 0, one, 0, 0, 0, 0, w }, { 1080, 1920 } },
        { std::array<std::int32_t, 9> { -one, 0, 0, 0, -one, 0, 0, 0, w }, { 1920, 1080 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(uprightSize(QSize(1920, 1080), c.matrix), c.upright);
}
