/*
 * Tests LibraryFolder's reading of a synced library. For each record it merges the main file with
 * sync-tool copies and with conflict versions held by the sync service, and returns the record
 * with the latest modified time. A winner from elsewhere is written back into the main file in
 * compact form, and the merged copies and versions are removed. Each case gets a fresh root,
 * ScriptedSyncService, CoordinatedFolder and LibraryFolder from makeFolder. It then writes files
 * and versions, calls read or readRecord, and checks contents, counts, files left and download
 * requests. Further tests cover a write-back killed part way, a large folder, an empty log and the
 * record size and depth bounds.
 */
#include "LibraryCoding.h"
#include "LibraryFolder.h"

#include "Conflicts.h"
#include "PhotoLibrary.h"
#include "ScriptedSyncService.h"
#include "TestFiles.h"
#include "UuidText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace corvia;
using CloudDriveKit::CoordinatedFolder;
using CloudDriveKit::ScriptedSyncService;
using Status = CloudDriveKit::SyncService::DownloadingStatus;
using Platform::testing::readFile;
using Platform::testing::writeFile;

namespace {

// The record's modified time and the project's creation date are the same moment. Passing format 2
// makes a record this version must refuse as newer.
Record<PhotoProject> photoRecord(const QUuid& id, const char* name, double modified, qint64 format = 1)
{
    const QDateTime date = Platform::dateFromReferenceSeconds(modified);
    return { format, date, PhotoProject(id, QString::fromLatin1(name), QStringLiteral("original.png"), date) };
}

// Bytes as another writer might leave them: valid, but not in our compact form, so a rewrite
// by the merge shows.
QByteArray foreignBytes(const Record<PhotoProject>& record)
{
    // Indentation and a trailing newline make these bytes differ from encodeRecord's, so a main
    // file later equal to encodeRecord's output proves it was rewritten.
    const std::string text = nlohmann::json(record).dump(2) + "\n";
    return QByteArray(text.data(), qsizetype(text.size()));
}

class LibraryFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        makeFolder();
    }

    // Each call builds a new numbered root and versions store and replaces the service,
    // coordinated folder and LibraryFolder. Cases looping inside one test therefore never see each
    // other's files.
    void makeFolder()
    {
        // ++count gives "Library 1", "Library 2" and so on within the same temporary directory.
        root = temp.filePath(QStringLiteral("Library %1.corvialibrary").arg(++count));
        QDir().mkpath(root);
        service = std::make_shared<ScriptedSyncService>(temp.filePath(QStringLiteral("Versions %1").arg(count)));
        coordinated = std::make_shared<CoordinatedFolder>(root, true, [](const QString&) {});
        folder = std::make_unique<LibraryFolder>(LibraryLayout { root }, coordinated, service);
    }

    QTemporaryDir temp;
    // This counter is shared by the root and the versions folder names, so the two always pair up.
    int count = 0;
    QString root;
    std::shared_ptr<ScriptedSyncService> service;
    std::shared_ptr<CoordinatedFolder> coordinated;
    std::unique_ptr<LibraryFolder> folder;
};

// none means the candidate is not placed at all. newer writes format 2, and damaged writes a
// truncated record.
enum class Kind { none, current, downloading, damaged, newer };

struct Candidate {
    Kind kind = Kind::none;
    double modified = 0;
};

// untouched means the main file's bytes are unchanged. winner means it holds the winning record as
// encodeRecord writes it. absent means no main file exists.
enum class MainAfter { untouched, winner, absent };

// downloading and unreadable are the counts expected in LibraryContents. copyLeft and versionLeft
// say whether the copy file and the service's version survive the read, and downloadRequests is
// how many downloads the service was asked for.
struct MergeCase {
    const char* name;
    Candidate main;
    Candidate copy;
    Candidate version;
    const char* winner; // the name of the record read, or none
    qint64 downloading;
    qint64 unreadable;
    MainAfter mainAfter;
    bool copyLeft;
    bool versionLeft;
    int downloadRequests;
};

} // namespace

// One photo record at a time, as its main file, one copy and one conflict version, each
// current, still downloading, damaged or from a newer format, in every order of `modified`.
TEST_F(LibraryFolderTest, MergesMainFilesCopiesAndVersions)
{
    constexpr Candidate none {};
    const auto at = [](Kind kind, double t = 0) { return Candidate { kind, t }; };
    // A later modified time wins wherever it sits. On a tie the main file beats a copy or a
    // version, and a version beats a copy, and a copy alone becomes the main file. A main file
    // that is downloading, damaged or newer gives no photo, is counted, and leaves everything in
    // place. A bad copy or version beside a good main file is left on disk uncounted, and each
    // downloading copy leads to one download request.
    const MergeCase cases[] = {
        { "main only", at(Kind::current, 10), none, none, "main", 0, 0, MainAfter::untouched, false, false, 0 },
        { "copy ties main", at(Kind::current, 10), at(Kind::current, 10), none, "main", 0, 0, MainAfter::untouched,
            false, false, 0 },
        { "copy newer", at(Kind::current, 10), at(Kind::current, 11), none, "copy", 0, 0, MainAfter::winner, false,
            false, 0 },
        { "copy older", at(Kind::current, 11), at(Kind::current, 10), none, "main", 0, 0, MainAfter::untouched, false,
            false, 0 },
        { "version newer", at(Kind::current, 10), none, at(Kind::current, 11), "version", 0, 0, MainAfter::winner,
            false, false, 0 },
        { "version older", at(Kind::current, 11), none, at(Kind::current, 10), "main", 0, 0, MainAfter::untouched,
            false, false, 0 },
        { "version ties main", at(Kind::current, 10), none, at(Kind::current, 10), "main", 0, 0, MainAfter::untouched,
            false, false, 0 },
        { "version ties copy", none, at(Kind::current, 10), at(Kind::current, 10), "version", 0, 0, MainAfter::winner,
            false, false, 0 },
        { "copy beats older version", at(Kind::current, 9), at(Kind::current, 12), at(Kind::current, 11), "copy", 0, 0,
            MainAfter::winner, false, false, 0 },
        { "copy alone becomes main", none, at(Kind::current, 10), none, "copy", 0, 0, MainAfter::winner, false, false,
            0 },
        { "copy still downloading", none, at(Kind::downloading, 10), none, nullptr, 0, 0, MainAfter::absent, true,
            false, 1 },
        { "copy downloading beside main", at(Kind::current, 10), at(Kind::downloading, 11), none, "main", 0, 0,
            MainAfter::untouched, true, false, 1 },
        { "main downloading", at(Kind::downloading, 10), at(Kind::current, 11), at(Kind::current, 12), nullptr, 1, 0,
            MainAfter::untouched, true, true, 1 },
        { "main damaged", at(Kind::damaged), at(Kind::current, 11), at(Kind::current, 12), nullptr, 0, 1,
            MainAfter::untouched, true, true, 0 },
        { "main newer format", at(Kind::newer, 20), at(Kind::current, 11), none, nullptr, 0, 1, MainAfter::untouched,
            true, false, 0 },
        { "copy damaged", at(Kind::current, 10), at(Kind::damaged), none, "main", 0, 0, MainAfter::untouched, true,
            false, 0 },
        { "copy newer format", at(Kind::current, 10), at(Kind::newer, 30), none, "main", 0, 0, MainAfter::untouched,
            true, false, 0 },
        { "version damaged", at(Kind::current, 10), none, at(Kind::damaged), "main", 0, 0, MainAfter::untouched, false,
            true, 0 },
        { "version newer format", at(Kind::current, 10), at(Kind::current, 11), at(Kind::newer, 30), "copy", 0, 0,
            MainAfter::winner, false, true, 0 },
        { "only damaged copy", none, at(Kind::damaged), none, nullptr, 0, 0, MainAfter::absent, true, false, 0 },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case keeps earlier cases' files and versions out of this one.
        makeFolder();
        const QUuid id = QUuid::createUuid();
        const QString photos = root + QStringLiteral("/Photos");
        const QString mainPath = LibraryLayout::mainFile(photos, id);
        // Alternate between the copy names that duplicating and Linux sync tools leave.
        const QString copyPath = photos + QLatin1Char('/') + Platform::uuidText(id)
            + (index++ % 2 ? QStringLiteral(" 2.json") : QStringLiteral(" (conflicted copy 2026-03-01 101500).json"));
        QDir().mkpath(photos);

        // An empty path stores the candidate as a conflict version of the main file in the service
        // instead of as a file. A downloading file is written and then marked notDownloaded, so
        // its bytes exist but the service reports them as not local.
        const auto place
            = [&](const Candidate& candidate, const char* name, const QString& path) -> Record<PhotoProject> {
            const auto record = photoRecord(id, name, candidate.modified, candidate.kind == Kind::newer ? 2 : 1);
            const QByteArray bytes
                = candidate.kind == Kind::damaged ? QByteArray("{\"format\":1,\"modif") : foreignBytes(record);
            if (path.isEmpty()) {
                service->addVersion(mainPath, bytes);
            } else {
                writeFile(path, bytes);
                if (candidate.kind == Kind::downloading)
                    service->setSynced(path, Status::notDownloaded);
            }
            return record;
        };
        std::map<std::string, Record<PhotoProject>> placed;
        if (c.main.kind != Kind::none)
            placed.emplace("main", place(c.main, "main", mainPath));
        if (c.copy.kind != Kind::none)
            placed.emplace("copy", place(c.copy, "copy", copyPath));
        if (c.version.kind != Kind::none)
            placed.emplace("version", place(c.version, "version", QString()));
        // These bytes are captured before reading so that MainAfter::untouched can compare against
        // them.
        const QByteArray mainBefore = readFile(mainPath);

        const LibraryContents found = folder->read();

        EXPECT_EQ(found.downloading, c.downloading);
        EXPECT_EQ(found.unreadable, c.unreadable);
        EXPECT_TRUE(found.templates.empty());
        EXPECT_FALSE(found.settings);
        if (c.winner) {
            // Photos are keyed by id, and the single entry must equal the record placed under the
            // winner's name, format and modified time included.
            ASSERT_EQ(found.photos.size(), 1u);
            ASSERT_EQ(found.photos.begin()->first, id);
            EXPECT_EQ(found.photos.begin()->second, placed.at(c.winner));
        } else {
            EXPECT_TRUE(found.photos.empty());
        }
        switch (c.mainAfter) {
        case MainAfter::untouched:
            EXPECT_EQ(readFile(mainPath), mainBefore);
            break;
        case MainAfter::winner:
            EXPECT_EQ(readFile(mainPath), LibraryCoding::encodeRecord(placed.at(c.winner)));
            break;
        case MainAfter::absent:
            EXPECT_FALSE(QFile::exists(mainPath));
            break;
        }
        EXPECT_EQ(QFile::exists(copyPath), c.copyLeft);
        // A version still present must also be the single one that Conflicts::versions sees.
        EXPECT_EQ(service->presentVersions(mainPath).size(), c.versionLeft ? 1u : 0u);
        if (c.versionLeft) {
            EXPECT_EQ(CloudDriveKit::Conflicts::versions(mainPath, service).size(), 1u);
        }
        EXPECT_EQ(service->downloadRequests().size(), c.downloadRequests);
    }
}

TEST_F(LibraryFolderTest, TiesGoToTheEarlierVersionAndTheEarlierCopy)
{
    const QUuid id = QUuid::createUuid();
    const QString photos = root + QStringLiteral("/Photos");
    const QString mainPath = LibraryLayout::mainFile(photos, id);
    const auto first = photoRecord(id, "first version", 10);
    // Two versions with the same time are added in order, so the tie must go to the one added
    // first.
    service->addVersion(mainPath, foreignBytes(first));
    service->addVersion(mainPath, foreignBytes(photoRecord(id, "second version", 10)));
    // readRecord takes its copies as an explicit list, so these names need not follow the id
    // pattern.
    const QStringList copies = { photos + QStringLiteral("/x 1.json"), photos + QStringLiteral("/x 2.json") };
    writeFile(copies[0], foreignBytes(photoRecord(id, "first copy", 12)));
    writeFile(copies[1], foreignBytes(photoRecord(id, "second copy", 12)));

    // No main file exists yet, so the versions alone compete.
    const auto result = folder->readRecord<PhotoProject>(mainPath, {});
    ASSERT_TRUE(std::holds_alternative<Record<PhotoProject>>(result));
    EXPECT_EQ(std::get<Record<PhotoProject>>(result), first);
    // Both versions are consumed, the losing one as well as the winner.
    EXPECT_TRUE(service->presentVersions(mainPath).empty());

    // Both copies at 12 beat the winner at 10 taken from the versions. The tie between them goes
    // to the first listed, and both copy files are removed.
    const auto fromCopies = folder->readRecord<PhotoProject>(mainPath, copies);
    ASSERT_TRUE(std::holds_alternative<Record<PhotoProject>>(fromCopies));
    EXPECT_EQ(std::get<Record<PhotoProject>>(fromCopies).value.name, QStringLiteral("first copy"));
    EXPECT_FALSE(QFile::exists(copies[0]));
    EXPECT_FALSE(QFile::exists(copies[1]));
}

TEST_F(LibraryFolderTest, ReadsEveryKindOfRecord)
{
    folder->prepare();
    const QUuid photoId = QUuid::createUuid();
    const QUuid otherId = QUuid::createUuid();
    // The key comes from the file name, whatever id the value carries.
    writeFile(folder->layout().photoFile(photoId), LibraryCoding::encodeRecord(photoRecord(otherId, "named", 5)));
    // A template stored under a lower-case file name still counts as that id's main file.
    const QString lowerName
        = root + QStringLiteral("/Templates/") + Platform::uuidText(otherId).toLower() + QStringLiteral(".json");
    PhotoTemplate look { otherId, QStringLiteral("Look"), EditRecipe {}, Platform::dateFromReferenceSeconds(1) };
    look.recipe.logoAsset = QStringLiteral("logo.png");
    writeFile(lowerName, LibraryCoding::encodeRecord(Record<PhotoTemplate> { 1, look.created, look }));
    // A non-id name in Templates is neither a record nor counted as unreadable, as the zero total
    // at the end shows.
    writeFile(root + QStringLiteral("/Templates/notes.json"), "not a record");
    const Record<PhotoSettings> settings { 1, Platform::dateFromReferenceSeconds(3),
        { PhotoExportFormat::jpeg, otherId } };
    writeFile(root + QStringLiteral("/Settings.json"), LibraryCoding::encodeRecord(settings));
    // Only Settings.json is the settings record; another name beside it is neither merged nor
    // deleted, while conflict versions of Settings.json are.
    const QString stray = root + QStringLiteral("/Settings 2.json");
    const Record<PhotoSettings> newer { 1, Platform::dateFromReferenceSeconds(9), { PhotoExportFormat::png, {} } };
    writeFile(stray, LibraryCoding::encodeRecord(newer));
    const Record<PhotoSettings> version { 1, Platform::dateFromReferenceSeconds(4), { PhotoExportFormat::jpeg, {} } };
    // The version at 4 beats Settings.json at 3, so the version is returned and written back over
    // Settings.json.
    service->addVersion(folder->layout().settings(), LibraryCoding::encodeRecord(version));

    const LibraryContents found = folder->read();
    ASSERT_EQ(found.photos.size(), 1u);
    EXPECT_EQ(found.photos.begin()->first, photoId);
    EXPECT_EQ(found.photos.begin()->second.value.id, otherId);
    ASSERT_EQ(found.templates.size(), 1u);
    EXPECT_EQ(found.templates.begin()->second.value, look);
    EXPECT_EQ(found.settings, version);
    EXPECT_EQ(readFile(root + QStringLiteral("/Settings.json")), LibraryCoding::encodeRecord(version));
    EXPECT_EQ(readFile(stray), LibraryCoding::encodeRecord(newer));
    // Asset names are gathered from every record: the photo's original and the template's logo.
    EXPECT_EQ(found.assets(), (QSet<QString> { QStringLiteral("original.png"), QStringLiteral("logo.png") }));
    EXPECT_EQ(found.downloading + found.unreadable, 0);
}

TEST_F(LibraryFolderTest, EmptyAndMissingFoldersHoldNothing)
{
    // Before prepare none of the subfolders exist, and read still returns empty contents instead
    // of throwing.
    EXPECT_EQ(folder->read(), LibraryContents {});
    folder->prepare();
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Photos")).isDir());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Templates")).isDir());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Assets")).isDir());
    // prepare makes only the three folders and no settings record, and calling it again is
    // harmless.
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/Settings.json")));
    EXPECT_NO_THROW(folder->prepare());
    EXPECT_EQ(folder->read(), LibraryContents {});

    // The first folder that cannot be made stops the rest.
    makeFolder();
    // A plain file where Templates belongs makes prepare throw. Photos, made first, exists and
    // Assets, which comes after, is never made.
    writeFile(root + QStringLiteral("/Templates"), "in the way");
    EXPECT_THROW(folder->prepare(), CloudDriveKit::FileError);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Photos")).isDir());
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/Assets")));
}

TEST_F(LibraryFolderTest, AMergeThatCannotBeWrittenIsRepeatedByTheNextRead)
{
    const QUuid id = QUuid::createUuid();
    const QString mainPath = folder->layout().photoFile(id);
    const QString copyPath = root + QStringLiteral("/Photos/") + Platform::uuidText(id) + QStringLiteral(" 2.json");
    const auto copy = photoRecord(id, "copy", 20);
    writeFile(mainPath, foreignBytes(photoRecord(id, "main", 10)));
    writeFile(copyPath, foreignBytes(copy));
    // A plain file at the CoordinatedFolder's staging path beside the library blocks writing the
    // merge. The read still returns the copy's record but keeps the copy and leaves the main file
    // as it was.
    const QString staging = temp.path() + QStringLiteral("/.CoordinatedFolder");
    writeFile(staging, "blocks staging");

    auto found = folder->read();
    ASSERT_EQ(found.photos.size(), 1u);
    EXPECT_EQ(found.photos.begin()->second, copy);
    EXPECT_TRUE(QFile::exists(copyPath));
    EXPECT_NE(readFile(mainPath), LibraryCoding::encodeRecord(copy));

    // With the blocker gone, the next read performs the same merge in full.
    QFile::remove(staging);
    found = folder->read();
    EXPECT_EQ(found.photos.begin()->second, copy);
    EXPECT_FALSE(QFile::exists(copyPath));
    EXPECT_EQ(readFile(mainPath), LibraryCoding::encodeRecord(copy));
}

TEST_F(LibraryFolderTest, ALowerCaseTwinOfAMainFileIsMergedLikeACopy)
{
    folder->prepare();
    const QUuid id = QUuid::createUuid();
    const QString upperPath = folder->layout().photoFile(id);
    const QString lowerPath
        = root + QStringLiteral("/Photos/") + Platform::uuidText(id).toLower() + QStringLiteral(".json");
    // The second pass rewrites both files, so the twin removed in the first pass is back, with the
    // newer side swapped.
    for (const bool lowerIsNewer : { false, true }) {
        writeFile(upperPath, foreignBytes(photoRecord(id, "upper", lowerIsNewer ? 10 : 20)));
        writeFile(lowerPath, foreignBytes(photoRecord(id, "lower", lowerIsNewer ? 20 : 10)));

        const LibraryContents found = folder->read();
        ASSERT_EQ(found.photos.size(), 1u);
        EXPECT_EQ(found.photos.at(id).value.name, QString::fromLatin1(lowerIsNewer ? "lower" : "upper"));
        EXPECT_FALSE(QFile::exists(lowerPath)) << "the twin is merged and removed";
        EXPECT_TRUE(QFile::exists(upperPath));
    }
}

namespace {

// The copies each kind of sync tool leaves when two machines changed a record at once:
// Syncthing's conflict copy, the "conflicted copy" of other tools and a numbered duplicate.
struct CopyForm {
    const char* name;
    // Builds the copy's full path from the record's folder and id.
    QString (*file)(const QString& folder, const QUuid& id);
};

const CopyForm copyForms[] = {
    { "Syncthing",
        [](const QString& folder, const QUuid& id) {
            return folder + QLatin1Char('/') + Platform::uuidText(id)
                + QStringLiteral(".sync-conflict-20260301-101500-7Q2XZ4K.json");
        } },
    { "conflicted copy",
        [](const QString& folder, const QUuid& id) {
            return folder + QLatin1Char('/') + Platform::uuidText(id)
                + QStringLiteral(" (studio-laptop's conflicted copy 2026-03-01).json");
        } },
    { "numbered",
        [](const QString& folder, const QUuid& id) {
            return folder + QLatin1Char('/') + Platform::uuidText(id) + QStringLiteral(" 2.json");
        } },
};

} // namespace

// Every form is merged by the same rule, the newer record wins whichever file holds it, and the
// copy is gone afterwards; so is Syncthing's conflict copy of Settings.json.
TEST_F(LibraryFolderTest, ConflictCopiesOfEverySyncToolAreMergedAndRemoved)
{
    for (const CopyForm& form : copyForms) {
        for (const bool copyIsNewer : { true, false }) {
            SCOPED_TRACE(std::string(form.name) + (copyIsNewer ? ", copy newer" : ", main newer"));
            makeFolder();
            folder->prepare();
            const QUuid id = QUuid::createUuid();
            const QString mainPath = folder->layout().photoFile(id);
            const QString copyPath = form.file(folder->layout().photos(), id);
            const auto main = photoRecord(id, "edited here", copyIsNewer ? 10 : 20);
            const auto copy = photoRecord(id, "edited on the laptop", copyIsNewer ? 20 : 10);
            writeFile(mainPath, foreignBytes(main));
            writeFile(copyPath, foreignBytes(copy));

            const LibraryContents found = folder->read();
            ASSERT_EQ(found.photos.size(), 1u);
            EXPECT_EQ(found.photos.at(id), copyIsNewer ? copy : main);
            // When the main file wins, its foreign bytes stay exactly as written, since a winning
            // main file is not rewritten.
            EXPECT_EQ(readFile(mainPath), copyIsNewer ? LibraryCoding::encodeRecord(copy) : foreignBytes(main));
            // Hidden entries are listed too, so a leftover staging or temporary file would also
            // fail this check.
            EXPECT_EQ(QDir(folder->layout().photos()).entryList(QDir::Files | QDir::Hidden),
                QStringList { QFileInfo(mainPath).fileName() });
        }
    }

    makeFolder();
    const Record<PhotoSettings> here { 1, Platform::dateFromReferenceSeconds(10), { PhotoExportFormat::png, {} } };
    const Record<PhotoSettings> laptop { 1, Platform::dateFromReferenceSeconds(20), { PhotoExportFormat::jpeg, {} } };
    writeFile(folder->layout().settings(), LibraryCoding::encodeRecord(here));
    // A sync-conflict copy of Settings.json is merged and removed, unlike the "Settings 2.json"
    // left alone in ReadsEveryKindOfRecord.
    const QString settingsCopy = root + QStringLiteral("/Settings.sync-conflict-20260301-101500-7Q2XZ4K.json");
    writeFile(settingsCopy, LibraryCoding::encodeRecord(laptop));
    EXPECT_EQ(folder->read().settings, laptop);
    EXPECT_EQ(readFile(folder->layout().settings()), LibraryCoding::encodeRecord(laptop));
    EXPECT_FALSE(QFile::exists(settingsCopy));
}

// A process killed at any step of writing the merged record back leaves the main file whole
// and the copy in place; the next read finishes the merge.
TEST_F(LibraryFolderTest, AMergeKilledPartWayIsFinishedByTheNextRead)
{
    using Step = CoordinatedFolder::ReplaceStep;
    for (const CopyForm& form : copyForms) {
        // The loop kills the write at each step of the replace: staged, flushed, installed and
        // folder flushed.
        for (const Step step : { Step::staged, Step::flushed, Step::installed, Step::folderFlushed }) {
            SCOPED_TRACE(std::string(form.name) + ", killed at step " + std::to_string(int(step)));
            makeFolder();
            folder->prepare();
            const QUuid id = QUuid::createUuid();
            const QString mainPath = folder->layout().photoFile(id);
            const QString copyPath = form.file(folder->layout().photos(), id);
            const auto main = photoRecord(id, "edited here", 10);
            const auto copy = photoRecord(id, "edited on the laptop", 20);
            writeFile(mainPath, foreignBytes(main));
            writeFile(copyPath, foreignBytes(copy));

            // The child runs the merge and kills itself. The parent survives to inspect the disk
            // and read again.
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The observer is set only in the child, so the kill comes from inside the write
                // at the chosen step and the parent's later read runs without it.
                CoordinatedFolder::setReplaceStepObserver([step](Step reached) {
                    if (reached == step)
                        raise(SIGKILL);
                });
                const LibraryFolder killed(
                    folder->layout(), std::make_shared<CoordinatedFolder>(root, true, [](const QString&) {}), service);
                // The copies are found the way read would find them, so the child merges exactly
                // the copy the parent placed.
                const auto found = LibraryLayout::records(folder->layout().photos());
                (void)killed.readRecord<PhotoProject>(mainPath, found.copies.at(id));
                // _exit skips the inherited test process's destructors and exit handlers. Reaching
                // it means the step was never reached, and the SIGKILL check below then fails.
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            const QByteArray left = readFile(mainPath);
            // The main file must be whole, either the old foreign bytes or the full new record,
            // never something in between.
            EXPECT_TRUE(left == foreignBytes(main) || left == LibraryCoding::encodeRecord(copy)) << "a whole file";
            EXPECT_TRUE(QFile::exists(copyPath));

            // The next read in the parent finishes the merge and removes the copy.
            const LibraryContents found = folder->read();
            ASSERT_EQ(found.photos.size(), 1u);
            EXPECT_EQ(found.photos.at(id), copy);
            EXPECT_EQ(readFile(mainPath), LibraryCoding::encodeRecord(copy));
            EXPECT_EQ(QDir(folder->layout().photos()).entryList(QDir::Files | QDir::Hidden),
                QStringList { QFileInfo(mainPath).fileName() });
        }
    }
}

// A folder large enough to be read on several threads, where merges, damaged files and files
// still in the cloud are spread among ordinary records: every record comes out as it would one
// at a time, and every merge is written back.
TEST_F(LibraryFolderTest, ALargeFolderIsReadAndMergedWhole)
{
    folder->prepare();
    constexpr int count = 400;
    std::map<QUuid, Record<PhotoProject>> expected;
    QStringList copies;
    qint64 damaged = 0;
    qint64 downloading = 0;
    // The rules are tried in order: i % 7 == 3 is damaged, else i % 11 == 5 is downloading, else i
    // % 3 == 0 gets a newer copy, else a compact main file. So i = 3 is damaged, 5 downloading, 6
    // merged and 1 plain. Downloading main files are left out of expected because they give no
    // photo.
    for (int i = 0; i < count; ++i) {
        const QUuid id = QUuid::createUuid();
        const QString mainPath = folder->layout().photoFile(id);
        const auto main = photoRecord(id, "main", 10 + i);
        if (i % 7 == 3) {
            writeFile(mainPath, "{\"format\":1,\"modif");
            ++damaged;
        } else if (i % 11 == 5) {
            writeFile(mainPath, foreignBytes(main));
            service->setSynced(mainPath, Status::notDownloaded);
            ++downloading;
        } else if (i % 3 == 0) {
            const auto copy = photoRecord(id, "newer copy", 20 + i);
            writeFile(mainPath, foreignBytes(main));
            copies << root + QStringLiteral("/Photos/") + Platform::uuidText(id) + QStringLiteral(" 2.json");
            writeFile(copies.last(), foreignBytes(copy));
            expected.emplace(id, copy);
        } else {
            // Plain records start in compact form, so the final byte check covers records that
            // need no rewrite as well.
            writeFile(mainPath, LibraryCoding::encodeRecord(main));
            expected.emplace(id, main);
        }
    }

    const LibraryContents found = folder->read();
    EXPECT_EQ(found.photos, expected);
    EXPECT_EQ(found.unreadable, damaged);
    EXPECT_EQ(found.downloading, downloading);
    for (const auto& [id, record] : expected)
        EXPECT_EQ(readFile(folder->layout().photoFile(id)), LibraryCoding::encodeRecord(record));
    for (const QString& copy : copies)
        EXPECT_FALSE(QFile::exists(copy)) << copy.toStdString();
}

// Damaged records and merges that cannot be finished are everyday events of a synced folder;
// the reader counts them and leaves them on disk but writes nothing to the system log.
TEST_F(LibraryFolderTest, ReadingWritesNoLogLines)
{
    // The list is static so the capture-less lambda, which must convert to a QtMessageHandler
    // function pointer, can reach it.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { messages.append(message); });

    const QUuid id = QUuid::createUuid();
    writeFile(folder->layout().photoFile(id), foreignBytes(photoRecord(id, "main", 10)));
    writeFile(root + QStringLiteral("/Photos/") + Platform::uuidText(id) + QStringLiteral(" 2.json"),
        foreignBytes(photoRecord(id, "copy", 20)));
    // The staging blocker makes the photo's merge fail to write while its record is still
    // returned.
    writeFile(temp.path() + QStringLiteral("/.CoordinatedFolder"), "blocks the merge");
    writeFile(folder->layout().photoFile(QUuid::createUuid()), "{ damaged");
    const QUuid newer = QUuid::createUuid();
    // Format 2 makes this record unreadable, so it counts alongside the damaged one for a total of
    // 2.
    writeFile(folder->layout().photoFile(newer), foreignBytes(photoRecord(newer, "newer", 10, 2)));
    // The damaged settings version is not counted as unreadable, and the settings file itself
    // still reads.
    service->addVersion(folder->layout().settings(), "{ damaged version");
    writeFile(folder->layout().settings(),
        LibraryCoding::encodeRecord(Record<PhotoSettings> { 1, QDateTime::currentDateTimeUtc(), {} }));

    const LibraryContents found = folder->read();
    // The previous handler is restored before any assertion, so a failure message is not captured
    // into the list.
    qInstallMessageHandler(previous);
    EXPECT_EQ(found.photos.size(), 1u);
    EXPECT_EQ(found.unreadable, 2);
    EXPECT_TRUE(found.settings);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

// The size bound must stay far above any real record: the largest one a user can make fits ten
// times over. It has the longest name and caption, each character one of the widest in UTF-8
// (a family of four with skin tones: eleven code points, 41 bytes), every asset a snapshot can name, and
// a full history of distinct edits whose numbers need all their digits.
TEST(RecordBoundsTests, TheLargestRealRecordFitsTheSizeBoundTenTimesOver)
{
    const QString wide = QStringLiteral("\U0001F468\U0001F3FB\u200D\U0001F469\U0001F3FC\u200D\U0001F467\U0001F3FD\u200D"
                                        "\U0001F466\U0001F3FE");
    // The whole sequence must count as one character, so it spends the most bytes per unit of
    // length.
    ASSERT_EQ(characterCount(wide), 1);
    const auto asset = [] { return Platform::uuidText(QUuid::createUuid()) + QStringLiteral(".png"); };
    PhotoProject photo(QUuid::createUuid(), wide.repeated(80), asset(), QDateTime::currentDateTimeUtc());
    // The loop runs maximumUndoCount + 1 times so the history fills to its bound, as the assertion
    // after the loop checks.
    for (int step = 0; step <= PhotoProject::maximumUndoCount; ++step) {
        EditSnapshot snapshot { asset(), asset(), EditRecipe {} };
        EditRecipe& recipe = snapshot.recipe;
        recipe.background = PhotoBackground::image;
        recipe.backgroundAsset = asset();
        recipe.logoAsset = asset();
        recipe.caption = wide.repeated(RecipeFields::maximumCaptionLength);
        // Each step uses a different fraction, starting at 1/3, so no two snapshots are equal.
        const double fraction = 1.0 / (3 + step);
        for (double* number : { &recipe.scale, &recipe.shadow, &recipe.saturation, &recipe.sharpness })
            *number = 0.1 + fraction;
        for (double* number : { &recipe.exposure, &recipe.warmth })
            *number = -fraction;
        recipe.noiseReduction = fraction / 10;
        recipe.captionSize = 0.02 + fraction / 10;
        recipe.logoSize = 0.05 + fraction;
        for (PhotoPoint* point : { &recipe.position, &recipe.captionPosition, &recipe.logoPosition })
            *point = { fraction, 1 - fraction };
        photo.update(snapshot);
    }
    ASSERT_EQ(photo.undoHistory.size(), PhotoProject::maximumUndoCount);
    PhotoLibrary library;
    library.projects = { photo };
    // validated must accept the project, which shows a user can really reach this size.
    EXPECT_NO_THROW(library.validated());

    const qint64 size = LibraryCoding::encodeRecord(Record<PhotoProject> { 1, photo.created, photo }).size();
    // The encoded size times ten must still be within maximumRecordSize.
    EXPECT_LE(10 * size, LibraryCoding::maximumRecordSize);
}

// Nesting is refused as soon as it gets too deep, whatever follows, and never within the bound.
TEST(RecordBoundsTests, DecodingStopsAtTheDepthBound)
{
    // Each case is depth open brackets, the same number of closes, then an optional tail.
    const auto nested
        = [](int depth, const QByteArray& tail = {}) { return QByteArray(depth, '[') + QByteArray(depth, ']') + tail; };
    EXPECT_NO_THROW(LibraryCoding::decode(nested(LibraryCoding::maximumDepth)));
    EXPECT_THROW(LibraryCoding::decode(nested(LibraryCoding::maximumDepth + 1)), Platform::DecodingError);
    // Fifty million unclosed brackets must fail on depth as DecodingError rather than as a parse
    // error of unfinished input.
    EXPECT_THROW(LibraryCoding::decode(QByteArray(50'000'000, '[')), Platform::DecodingError);
    // Unclosed objects one level too deep also throw DecodingError, so depth is judged on reaching
    // the bound, before the end of the text.
    const QByteArray objects = QByteArray("{\"a\":").repeated(LibraryCoding::maximumDepth + 1);
    EXPECT_THROW(LibraryCoding::decode(objects), Platform::DecodingError);
    // Brackets inside strings are text, and malformed input is still a parse error.
    EXPECT_EQ(
        LibraryCoding::decode("[\"" + QByteArray(100, '[') + "\"]"), nlohmann::json::array({ std::string(100, '[') }));
    // Within the bound, trailing text and an unfinished array are nlohmann parse errors, not depth
    // errors.
    EXPECT_THROW(LibraryCoding::decode(nested(3, "x")), nlohmann::json::parse_error);
    EXPECT_THROW(LibraryCoding::decode("[1,"), nlohmann::json::parse_error);
}
