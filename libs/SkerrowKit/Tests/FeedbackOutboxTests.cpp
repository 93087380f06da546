// The feedback outbox on real folders: saving reports (room, staging, commit), listing,
// progress, rewriting, removal and the sweep.
#include "CRC32C.h"
#include "FeedbackOutbox.h"
#include "FeedbackTestFiles.h"
#include "HTTPTestServer.h"
#include "IngestMessages.h"
#include "ProtocRunner.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <sys/stat.h>

using namespace SkerrowKit;
using namespace FeedbackTestFiles;
using Problem = SkerrowFeedback::Problem;
namespace v1 = skerrow::v1;

namespace {

// Fixed identifiers in UUID form; firstID sorts before secondID.
const QString firstID = QStringLiteral("0190a1b2-c3d4-7e5f-8a6b-000000000001");
const QString secondID = QStringLiteral("0190a1b2-c3d4-7e5f-8a6b-000000000002");

// Every request has the same client and feedback fields except the event ID and the diagnostics
// choice, so whole messages can be compared with the expected ones.
v1::SubmitFeedbackRequest request(
    const QString& eventID, v1::FeedbackDiagnostics diagnostics = v1::FEEDBACK_DIAGNOSTICS_INCLUDED)
{
    v1::SubmitFeedbackRequest request;
    request.mutable_client()->set_app_version("2.4");
    request.mutable_client()->set_install_id("0b7e8a52-61c3-4d6f-9a0e-5b2f8c1d3e4f");
    request.mutable_feedback()->set_event_id(eventID.toStdString());
    request.mutable_feedback()->set_message("Export stalls");
    request.mutable_feedback()->set_source(v1::FEEDBACK_SOURCE_MENU);
    request.mutable_feedback()->set_diagnostics(diagnostics);
    return request;
}

QStringList sortedNames(const QString& folder)
{
    // Hidden entries are included so that ".staging-" folders show up, and the sort makes the
    // comparisons independent of directory order.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

class FeedbackOutboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The outbox folder does not exist yet when a test starts. The attachments' source files
        // live in "files", outside it.
        outbox.directory = root.filePath("diagnostics/feedback");
        files = root.filePath("files");
        QDir().mkpath(files);
    }

    SkerrowFeedback::Attachment attach(const QString& name, const QString& type, const QByteArray& bytes)
    {
        // The rising counter prefixes each source file, for example "1-image", so attachments with
        // the same name never overwrite each other.
        return { name, type, url(write(files, QStringLiteral("%1-%2").arg(++fileCount).arg(name), bytes)) };
    }

    // Makes a staging folder, copies the attachments into it and commits the request with them.
    void save(v1::SubmitFeedbackRequest report, const std::vector<SkerrowFeedback::Attachment>& attachments = {})
    {
        const QString staging = outbox.makeStaging();
        // result() waits for the staging to finish, so copies are in place before commit. Their
        // records are appended in the order returned.
        const auto staged = FeedbackOutbox::stage(attachments, staging).result();
        for (const v1::FeedbackAttachment& item : staged)
            *report.mutable_feedback()->add_attachments() = item;
        // commit publishes the staging folder as the report; makeStaging must come first, and
        // stage fills the folder before commit reads it.
        outbox.commit(report, staging);
    }

    // A committed-looking report folder holding one file of `bytes` (sparse, so large ones are
    // cheap).
    void queue(const QString& id, qint64 bytes = 10)
    {
        // Bypasses commit to build report folders quickly: one "0.png" whose declared size is
        // `bytes`, with a PNG head of at most 16 bytes.
        QDir().mkpath(QDir(outbox.directory).filePath(id));
        writeSparse(QDir(outbox.directory).filePath(id), "0.png", png(std::min<qint64>(bytes, 16)), bytes);
    }

    QString reportFolder(const QString& id) const { return QDir(outbox.directory).filePath(id); }

    QTemporaryDir root;
    QString files;
    int fileCount = 0;
    FeedbackOutbox outbox;
};

TEST_F(FeedbackOutboxTest, ASavedReportHoldsItsRequestProgressAndCopies)
{
    const QByteArray movie = leadingBox("wide", 500);
    const QByteArray photo = png(300);
    const QByteArray still = jpeg(9);
    // Copies take their index and the table's extension in the given order, giving 0.mov, 1.png
    // and 2.jpg.
    save(request(firstID),
        { attach("video", "video/quicktime", movie), attach("image", "image/png", photo),
            attach("image_2", "image/jpeg", still) });

    const QString folder = reportFolder(firstID);
    EXPECT_EQ(sortedNames(outbox.directory), QStringList { firstID });
    EXPECT_EQ(sortedNames(folder), (QStringList { "0.mov", "1.png", "2.jpg", "report.pb", "uploads.json" }));
    // The outbox folder is 0700 and each file in the report is 0600.
    EXPECT_EQ(permissions(outbox.directory), 0700u);
    for (const QString& name : sortedNames(folder))
        EXPECT_EQ(permissions(QDir(folder).filePath(name)), 0600u) << name.toStdString();
    EXPECT_TRUE(Platform::testing::readFile(QDir(folder).filePath("0.mov")) == movie);

    const QByteArray encoded = Platform::testing::readFile(QDir(folder).filePath("report.pb"));
    const auto report = decodeMessage<v1::SubmitFeedbackRequest>(encoded);
    v1::SubmitFeedbackRequest expected = request(firstID);
    // The expected message is the request plus one record per attachment. Each record holds the
    // name, type, size and CRC32C worked out from the source bytes, so the stored sizes and
    // checksums must match the originals.
    for (const auto& [name, type, bytes] : { std::tuple { "video", "video/quicktime", movie },
             std::tuple { "image", "image/png", photo }, std::tuple { "image_2", "image/jpeg", still } }) {
        v1::FeedbackAttachment* item = expected.mutable_feedback()->add_attachments();
        item->set_name(name);
        item->set_content_type(type);
        item->set_size(bytes.size());
        item->set_crc32c(CRC32C::checksum(bytes));
    }
    EXPECT_EQ(report, expected);

    // protoc reads the file with nothing but the schema.
    const QByteArray text
        = runProtoc("decode", "skerrow.v1.SubmitFeedbackRequest", "skerrow/v1/feedback.proto", encoded);
    EXPECT_NE(text.indexOf(QStringLiteral("event_id: \"%1\"").arg(firstID).toUtf8()), -1) << text.toStdString();
    // Checks the nested text form of the third attachment's record, down to its size of 9 and its
    // checksum.
    EXPECT_NE(text.indexOf("name: \"image_2\"\n    content_type: \"image/jpeg\"\n    size: 9\n    crc32c: "
                  + QByteArray::number(CRC32C::checksum(still))),
        -1)
        << text.toStdString();

    // A new report's progress file holds fresh progress for each of its three attachments.
    EXPECT_EQ(FeedbackUploads::decode(Platform::testing::readFile(QDir(folder).filePath("uploads.json"))),
        FeedbackUploads::fresh(3));
    const std::vector<FeedbackOutbox::Entry> entries = outbox.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, firstID);
    EXPECT_EQ(entries[0].path, folder);
    std::int64_t bytes = 0;
    for (const QString& name : sortedNames(folder))
        bytes += QFileInfo(QDir(folder).filePath(name)).size();
    // An entry's bytes are the sum of the sizes of the files in its folder, the two bookkeeping
    // files included.
    EXPECT_EQ(entries[0].bytes, bytes);
}

TEST_F(FeedbackOutboxTest, JqReadsTheProgressFile)
{
    const QString jq = QStandardPaths::findExecutable("jq");
    // jq is an outside tool, so the test is skipped rather than failed where it is missing.
    if (jq.isEmpty())
        GTEST_SKIP() << "jq is not installed";
    save(request(firstID), { attach("image", "image/png", png()), attach("video", "video/mp4", ftyp("mp42")) });
    QProcess process;
    // The filter prints, for each attachment, its committed value, its stored flag and whether it
    // has a session; fresh progress gives 0, false, false.
    process.start(jq,
        { "-c", "[.attachments[] | [.committed, .stored, has(\"session\")]]",
            QDir(reportFolder(firstID)).filePath("uploads.json") });
    // The wait is capped so that a hung jq fails the test instead of stalling it.
    ASSERT_TRUE(process.waitForFinished(HTTPKit::testHangCeilingMilliseconds));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput().trimmed(), "[[0,false,false],[0,false,false]]");
}

TEST_F(FeedbackOutboxTest, OnlySharedDiagnosticsLeaveTheMarkerAndItOutlivesTheReport)
{
    const QString marker = QDir(outbox.directory).filePath("carries-sharing");
    const std::pair<v1::FeedbackDiagnostics, bool> cases[] = {
        { v1::FEEDBACK_DIAGNOSTICS_UNSPECIFIED, false },
        { v1::FEEDBACK_DIAGNOSTICS_INCLUDED, false },
        { v1::FEEDBACK_DIAGNOSTICS_WITHHELD, false },
        { v1::FEEDBACK_DIAGNOSTICS_SHARED, true },
    };
    // For each diagnostics choice the mark is cleared, a report saved and then removed. Only
    // SHARED creates the marker, and once made it stays after its report is gone.
    for (const auto& [diagnostics, marks] : cases) {
        outbox.clearSharingMark();
        save(request(firstID, diagnostics));
        EXPECT_EQ(QFile::exists(marker), marks) << diagnostics;
        outbox.remove(firstID);
        EXPECT_TRUE(outbox.entries().empty());
        EXPECT_EQ(QFile::exists(marker), marks) << diagnostics;
    }
    EXPECT_EQ(permissions(marker), 0600u);
    // A sweep with nothing kept still leaves the marker; only clearSharingMark deletes it.
    outbox.sweep({});
    EXPECT_TRUE(QFile::exists(marker));
    outbox.clearSharingMark();
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(FeedbackOutboxTest, RoomCountsReportsAndBytes)
{
    // Nineteen reports of 2,147,483,000 bytes together: 648 more bytes fit under 2 GiB.
    for (int i = 0; i < 19; ++i)
        queue(QStringLiteral("0190a1b2-c3d4-7e5f-8a6b-1000000000%1").arg(i, 2, 10, QLatin1Char('0')),
            i == 0 ? 2'147'483'000 - 18 * 113'000'000 : 113'000'000);
    EXPECT_EQ(problemOf([&] { outbox.checkRoom(648); }), std::nullopt);
    // 648 more fits and 649 does not, so a total of exactly 2 GiB is still allowed.
    EXPECT_EQ(problemOf([&] { outbox.checkRoom(649); }), Problem::outboxFull);

    // At commit the new report's bytes are what lies in its folder: its copies and both files.
    // Learn what "report.pb" and "uploads.json" take for this request in an empty outbox.
    FeedbackOutbox scratch { root.filePath("scratch") };
    scratch.commit(request(firstID), scratch.makeStaging());
    const std::int64_t written = scratch.entries().at(0).bytes;
    // The first filler brings the new report's folder to 648 bytes and commits as the twentieth
    // report. The second is one byte more and is refused as outboxFull.
    for (const auto& [filler, expected] : { std::pair { 648 - written, std::optional<Problem::Kind>() },
             std::pair { 649 - written, std::optional<Problem::Kind>(Problem::outboxFull) } }) {
        const QString staging = outbox.makeStaging();
        write(staging, "0.png", png(filler));
        EXPECT_EQ(problemOf([&] { outbox.commit(request(firstID), staging); }), expected) << filler;
        outbox.discard(staging);
    }
    // Nineteen queued reports plus the one that committed.
    EXPECT_EQ(outbox.entries().size(), 20u);

    // Twenty reports leave no room at all, however small the next one.
    EXPECT_EQ(problemOf([&] { outbox.checkRoom(0); }), Problem::outboxFull);
    outbox.remove(firstID);
    // With the byte limit at half the int64 maximum, bytes can no longer be the cause, so the
    // refusals that follow come from the report count alone.
    outbox.maxBytes = std::numeric_limits<std::int64_t>::max() / 2;
    queue(secondID, 1);
    EXPECT_EQ(problemOf([&] { outbox.checkRoom(0); }), Problem::outboxFull);
    const QString staging = outbox.makeStaging();
    // Commit applies the same count, and a refused commit does not publish the report folder.
    EXPECT_EQ(problemOf([&] { outbox.commit(request(firstID), staging); }), Problem::outboxFull);
    EXPECT_FALSE(QFile::exists(reportFolder(firstID)));
}

TEST_F(FeedbackOutboxTest, StagingStopsAtTheBudgetAndKeepsEarlierCopies)
{
    // The second file's limit is what the first left of 1 GiB: 373,741,824 bytes.
    const std::vector<SkerrowFeedback::Attachment> attachments {
        { "video", "video/mp4", url(writeSparse(files, "a.mp4", ftyp("mp42"), 700'000'000)) },
        { "video_2", "video/mp4", url(writeSparse(files, "b.mp4", ftyp("mp42"), 700'000'000)) },
    };
    const QString staging = outbox.makeStaging();
    EXPECT_EQ(problemOf([&] { FeedbackOutbox::stage(attachments, staging).waitForFinished(); }),
        Problem::attachmentsTooLarge);
    // The refusal of the second file keeps the first copy at its full size and adds no "1.mp4".
    EXPECT_EQ(sortedNames(staging), QStringList { "0.mp4" });
    EXPECT_EQ(QFileInfo(QDir(staging).filePath("0.mp4")).size(), 700'000'000);
}

TEST_F(FeedbackOutboxTest, StagingJudgesTheFileAsItIsNow)
{
    // renamed and retyped point at the same file as photo; only the name or the declared type
    // differs.
    const SkerrowFeedback::Attachment photo = attach("image", "image/png", png());
    const QString path = photo.file.toLocalFile();
    SkerrowFeedback::Attachment renamed = photo;
    renamed.name = "Image";
    SkerrowFeedback::Attachment retyped = photo;
    retyped.contentType = "image/gif";
    struct Case {
        const char* label;
        std::function<void()> change;
        SkerrowFeedback::Attachment attachment;
        Problem::Kind expected;
    };
    // The cases run in order on one file, each starting from what the previous change left. "a bad
    // name" first removes the directory and restores a PNG, so only the name is wrong there. An
    // empty file or a JPEG under image/png fails the signature check.
    const Case cases[] = {
        { "emptied", [&] { write(files, QFileInfo(path).fileName(), {}); }, photo, Problem::unsupportedAttachment },
        { "replaced by a JPEG", [&] { write(files, QFileInfo(path).fileName(), jpeg()); }, photo,
            Problem::unsupportedAttachment },
        { "deleted", [&] { QFile::remove(path); }, photo, Problem::unreadableAttachment },
        { "replaced by a directory", [&] { QDir().mkpath(path); }, photo, Problem::unreadableAttachment },
        { "a bad name",
            [&] {
                QDir().rmdir(path);
                write(files, QFileInfo(path).fileName(), png());
            },
            renamed, Problem::unsupportedAttachment },
        { "an unlisted type", [] {}, retyped, Problem::unsupportedAttachment },
    };
    for (const Case& c : cases) {
        c.change();
        const QString staging = outbox.makeStaging();
        EXPECT_EQ(problemOf([&] {
            // photo is staged ahead of the changed attachment; both read the file as it is at
            // staging time, not when the attachment was made.
            FeedbackOutbox::stage({ photo, c.attachment }, staging).waitForFinished();
        }),
            c.expected)
            << c.label;
        // Each case gets a fresh staging folder, discarded afterwards so the cases do not share
        // copies.
        outbox.discard(staging);
    }

    // A pipe put in the file's place is refused, not waited on.
    QFile::remove(path);
    // The FIFO takes the attachment file's place, so staging meets it at the path it already
    // checked once.
    makeFifo(files, QFileInfo(path).fileName());
    const QString staging = outbox.makeStaging();
    expectNoWaitOnPipe(path, [&] {
        EXPECT_EQ(problemOf([&] { FeedbackOutbox::stage({ photo }, staging).waitForFinished(); }),
            Problem::unreadableAttachment);
    });
}

TEST_F(FeedbackOutboxTest, ListingAndSweeping)
{
    // The upper-case identifier is still listed as a report, so identifiers are accepted in either
    // case.
    const QString upperID = QStringLiteral("0190A1B2-C3D4-7E5F-8A6B-000000000003");
    // Distinct sizes of 7, 5 and 3 let each entry's bytes show which folder they were read from.
    queue(secondID, 7);
    queue(upperID, 5);
    queue(firstID, 3);
    // Files below a sub-folder are not the report's own.
    QDir().mkpath(QDir(reportFolder(firstID)).filePath("nested"));
    // The 1000-byte file below "nested" is not counted: firstID's entry stays at 3.
    write(QDir(reportFolder(firstID)).filePath("nested"), "big", QByteArray(1000, 'x'));
    // Neither a plain file named like an identifier nor folders with braces, without hyphens or
    // with other names count as reports.
    const QString fileWithID = write(outbox.directory, "0190a1b2-c3d4-7e5f-8a6b-000000000009", "x");
    QDir(outbox.directory).mkdir("{0190a1b2-c3d4-7e5f-8a6b-000000000004}");
    QDir(outbox.directory).mkdir("0190a1b2c3d47e5f8a6b000000000005");
    QDir(outbox.directory).mkdir("leftover");
    write(outbox.directory, "stray.tmp", "x");
    write(outbox.directory, "carries-sharing", {});
    const QString kept = QFileInfo(outbox.makeStaging()).fileName();
    const QString abandoned = QFileInfo(outbox.makeStaging()).fileName();
    // A staging folder is named ".staging-" followed by a lower-case UUID.
    EXPECT_TRUE(QRegularExpression("^\\.staging-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(kept)
                    .hasMatch())
        << kept.toStdString();

    // Plain comparison: upper-case letters sort before lower-case ones.
    const std::vector<FeedbackOutbox::Entry> expected {
        { upperID, reportFolder(upperID), 5 },
        { firstID, reportFolder(firstID), 3 },
        { secondID, reportFolder(secondID), 7 },
    };
    EXPECT_EQ(outbox.entries(), expected);

    // A sweep removes abandoned staging folders, stray folders and stray files. It keeps the
    // staging folders it is given, the reports, the file named like an identifier and the marker.
    // The listing is unchanged by it.
    outbox.sweep({ kept });
    EXPECT_EQ(sortedNames(outbox.directory),
        (QStringList { kept, upperID, firstID, secondID, QFileInfo(fileWithID).fileName(), "carries-sharing" }));
    EXPECT_EQ(outbox.entries(), expected);
    // With nothing kept, the sweep also removes the staging folder it spared before.
    outbox.sweep({});
    EXPECT_FALSE(QFile::exists(QDir(outbox.directory).filePath(kept)));
    EXPECT_FALSE(QFile::exists(QDir(outbox.directory).filePath(abandoned)));

    // An outbox whose folder does not exist lists no entries and raises nothing.
    EXPECT_TRUE(FeedbackOutbox { root.filePath("missing") }.entries().empty());
}

TEST_F(FeedbackOutboxTest, ProgressAndRewritesNeedAnExistingReport)
{
    save(request(firstID), { attach("image", "image/png", png()) });
    const QString folder = reportFolder(firstID);
    // Progress for the report's one attachment, with a session URL and 262,144 committed.
    const FeedbackUploads progress { { { QStringLiteral("https://uploads.example.com/1"), 262'144, false } } };

    EXPECT_TRUE(outbox.store(progress, firstID));
    EXPECT_EQ(FeedbackUploads::decode(Platform::testing::readFile(QDir(folder).filePath("uploads.json"))), progress);
    v1::SubmitFeedbackRequest rewritten = request(firstID, v1::FEEDBACK_DIAGNOSTICS_WITHHELD);
    // replace rewrites report.pb but leaves the stored progress as it was, and both files keep
    // mode 0600.
    EXPECT_TRUE(outbox.replace(rewritten));
    EXPECT_EQ(decodeMessage<v1::SubmitFeedbackRequest>(Platform::testing::readFile(QDir(folder).filePath("report.pb"))),
        rewritten);
    EXPECT_EQ(FeedbackUploads::decode(Platform::testing::readFile(QDir(folder).filePath("uploads.json"))), progress);
    EXPECT_EQ(permissions(QDir(folder).filePath("uploads.json")), 0600u);
    EXPECT_EQ(permissions(QDir(folder).filePath("report.pb")), 0600u);

    // An unsaved ID, a staging-like name, a path leading out of the outbox and an empty ID all
    // fail for store and replace. remove does nothing with them: "files" still exists afterwards.
    for (const QString& id : { secondID, QStringLiteral(".staging-x"), QStringLiteral("../files"), QString() }) {
        EXPECT_FALSE(outbox.store(progress, id)) << id.toStdString();
        EXPECT_FALSE(outbox.replace(request(id))) << id.toStdString();
        outbox.remove(id);
    }
    write(outbox.directory, "carries-sharing", {});
    const QString staging = QFileInfo(outbox.makeStaging()).fileName();
    // remove also refuses names that are not reports, so the marker and the staging folder survive
    // it.
    outbox.remove("carries-sharing");
    outbox.remove(staging);
    EXPECT_EQ(sortedNames(outbox.directory), (QStringList { staging, firstID, "carries-sharing" }));
    EXPECT_TRUE(QFile::exists(files));
}

TEST_F(FeedbackOutboxTest, CommitRefusesBadIdentifiersAndExistingReports)
{
    // Diagnostics are SHARED, so a commit that went far enough would leave the marker. The empty
    // outbox checked afterwards shows it never did.
    for (const QString& id : { QString(), QStringLiteral("not-a-uuid"), QStringLiteral("../../escaped"),
             QStringLiteral("{0190a1b2-c3d4-7e5f-8a6b-000000000001}") }) {
        const QString staging = outbox.makeStaging();
        EXPECT_EQ(problemOf([&] { outbox.commit(request(id, v1::FEEDBACK_DIAGNOSTICS_SHARED), staging); }),
            Problem::saveFailed)
            << id.toStdString();
        // A refused commit writes nothing into the staging folder.
        EXPECT_TRUE(sortedNames(staging).isEmpty());
        outbox.discard(staging);
    }
    EXPECT_TRUE(sortedNames(outbox.directory).isEmpty());

    // Publishing never takes the place of a report folder, not even an empty one.
    QDir(outbox.directory).mkdir(firstID);
    const QString staging = outbox.makeStaging();
    // The existing empty report folder makes commit fail. The folder stays empty and the staging
    // folder is left in place.
    EXPECT_EQ(problemOf([&] { outbox.commit(request(firstID), staging); }), Problem::saveFailed);
    EXPECT_TRUE(sortedNames(reportFolder(firstID)).isEmpty());
    EXPECT_TRUE(QFile::exists(staging));
}
