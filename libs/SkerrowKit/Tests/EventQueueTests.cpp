/*
 * Exercises EventQueue, which keeps one journal file per session in a queue folder, each starting
 * with an envelope record followed by length-prefixed event and report records, while an 8-byte
 * side file per session holds the offset up to which records were delivered. Helpers from
 * JournalTestSupport write journals by hand, so tests can plant damaged, delivered or stray files
 * and then check parse, nextBatch and retire, the age and size caps, clearAll and injected write
 * and truncate failures.
 */
#include "EventQueue.h"
#include "JournalTestSupport.h"
#include "UUIDv7.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace SkerrowKit;
using RecordKind = EventQueue::RecordKind;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

// Session ids are UUIDv7 texts made from the given time, so a test dates a journal by choosing its
// session's time.
QString sessionAt(const QDateTime& when)
{
    return UUIDv7Kit::UUIDv7::text(UUIDv7Kit::UUIDv7::make(when));
}

// The queue folder sits two levels below the temporary folder so a test can check that the queue
// creates both levels itself with mode 0700.
class EventQueueTest : public ::testing::Test {
protected:
    QTemporaryDir temporary;
    QString directory = temporary.path() + "/diagnostics/queue";
    QDateTime now = QDateTime::currentDateTimeUtc();

    // Every queue gets a 14-day maximum age; tests lower the byte cap to force the size cap and
    // pass SystemCalls to swap write and ftruncate for failing versions.
    std::unique_ptr<EventQueue> makeQueue(
        std::int64_t cap = 24 * MiB, std::optional<EventQueue::SystemCalls> calls = {})
    {
        return std::make_unique<EventQueue>(directory, cap, std::chrono::hours(24 * 14), std::move(calls));
    }
    QString journal(const QString& session) const { return directory + "/" + session + ".events"; }

    // A closed journal file written by hand: envelope then `records`.
    QString writeJournal(const QString& session, const QByteArray& records)
    {
        QDir().mkpath(directory);
        writeBytes(journal(session), envelopeRecordFor(journalEnvelope(session)) + records);
        return journal(session);
    }
    void writeSent(const QString& session, const QByteArray& bytes)
    {
        writeBytes(directory + "/" + session + ".sent", bytes);
    }

    // Drains the queue, retiring each batch before asking for the next so the loop ends once
    // nothing is pending; report batches are stored as negative sizes so one vector shows kind and
    // count, e.g. {2, -1, 1}.
    static std::vector<int> batchSizes(EventQueue& queue, int maxEvents = 100)
    {
        std::vector<int> sizes;
        while (auto batch = queue.nextBatch(maxEvents, 10)) {
            sizes.push_back(int(batch->payloads.size()) * (batch->kind == EventQueue::BatchKind::reports ? -1 : 1));
            queue.retire(*batch);
        }
        return sizes;
    }
};

// Kind 1 marks an event; these tests use kind 2 for reports and kind 0 for the envelope.
QByteArray event(const char* text)
{
    return journalRecord(1, QByteArray(text));
}

} // namespace

TEST_F(EventQueueTest, NewFileHoldsOnlyItsEnvelopeAndReopeningAddsNone)
{
    auto queue = makeQueue();
    const QString session = sessionAt(now);
    const ClientEnvelope envelope = journalEnvelope(session);
    queue->open(session, envelope);

    const QByteArray bytes = fileBytes(journal(session));
    EXPECT_EQ(bytes, envelopeRecordFor(envelope));
    std::string serialized;
    envelope.proto(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)).SerializeToString(&serialized);
    // A record begins with a 4-byte native-order length that counts one byte more than its
    // payload, here the serialized envelope.
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.constData(), 4);
    EXPECT_EQ(length, serialized.size() + 1);
    EXPECT_EQ(modeOf(journal(session)), 0600);
    EXPECT_EQ(modeOf(directory), 0700);
    EXPECT_EQ(modeOf(temporary.path() + "/diagnostics"), 0700);

    queue->open(session, envelope);
    EXPECT_EQ(fileBytes(journal(session)), bytes);
    queue->write(RecordKind::event, "e1", false);
    auto parsed = queue->parse(journal(session));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->envelope, envelope);
    ASSERT_EQ(parsed->records.size(), 1u);
    EXPECT_EQ(parsed->records[0].payload, "e1");
    // end is the offset just past the record: 4 length bytes, 1 extra byte and the two bytes of e1
    // add 7 to the envelope's size.
    EXPECT_EQ(parsed->records[0].end, std::uint64_t(bytes.size() + 7));
}

TEST_F(EventQueueTest, DamagedFilesKeepTheRecordsBeforeTheDamage)
{
    const QByteArray good = event("one") + journalRecord(2, "report");
    struct Case {
        const char* name;
        QByteArray tail;
        int kept; // records read; -1 when the file is deleted
        bool cut;
    };
    // Each tail follows one event and one report: stray bytes, a zero length or a record cut short
    // end the parse, while records of kinds 0 and 7 are skipped and reading goes on to the next
    // event.
    const Case cases[] = {
        { "three stray bytes", "abc", 2, true },
        { "zero length", QByteArray("\0\0\0\0\1xyz", 8), 2, true },
        { "length past the end", journalRecord(1, "truncated").chopped(3), 2, true },
        { "kinds 0 and 7 skipped", journalRecord(0, "x") + journalRecord(7, "y") + event("two"), 3, false },
        { "clean", {}, 2, false },
    };
    for (const Case& c : cases) {
        for (bool open : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (open ? " (open)" : ""));
            QDir(directory).removeRecursively();
            auto queue = makeQueue();
            const QString session = sessionAt(now);
            const QString path = writeJournal(session, good + c.tail);
            const qint64 before = QFileInfo(path).size();
            if (open)
                queue->open(session, journalEnvelope(session));
            const auto parsed = queue->parse(path);
            ASSERT_TRUE(parsed);
            EXPECT_EQ(int(parsed->records.size()), c.kept);
            EXPECT_EQ(parsed->records[0].payload, "one");
            // The damaged tail is cut from disk only when this queue has not opened the file; an
            // open file keeps its size.
            const bool cutExpected = c.cut && !open;
            EXPECT_EQ(QFileInfo(path).size(), cutExpected ? before - c.tail.size() : before);
        }
    }

    // Files without a readable envelope go, with their side files.
    const std::pair<const char*, QByteArray> unreadable[] = {
        { "empty", {} },
        { "event first", event("one") },
        { "envelope not a client", journalRecord(0, "\xff\xff\xff") },
    };
    for (const auto& [name, bytes] : unreadable) {
        SCOPED_TRACE(name);
        auto queue = makeQueue();
        const QString session = sessionAt(now);
        writeBytes(journal(session), bytes);
        writeSent(session, QByteArray(8, '\0'));
        EXPECT_FALSE(queue->parse(journal(session)));
        EXPECT_FALSE(QFileInfo::exists(journal(session)));
        EXPECT_FALSE(QFileInfo::exists(directory + "/" + session + ".sent"));
    }
}

TEST_F(EventQueueTest, SideFileOfTheWrongSizeMeansNothingDelivered)
{
    const QString session = sessionAt(now);
    const QString path = writeJournal(session, event("a") + event("b"));
    // event("b") takes 4 + 1 + 1 = 6 bytes, so this offset ends record a and marks only a as
    // delivered.
    const std::uint64_t firstEnd = std::uint64_t(QFileInfo(path).size()) - 6;
    QByteArray exact(8, '\0');
    std::memcpy(exact.data(), &firstEnd, 8);
    // Only a side file of exactly 8 bytes counts; 7, 9 or 0 bytes leave both records pending.
    const std::pair<QByteArray, int> cases[] = {
        { exact, 1 },
        { exact.left(7), 2 },
        { exact + "x", 2 },
        { {}, 2 },
    };
    auto queue = makeQueue();
    for (const auto& [side, pending] : cases) {
        writeSent(session, side);
        EXPECT_EQ(queue->pendingCounts(), (EventQueue::Counts { pending, 0 })) << side.size();
    }
    QFile::remove(directory + "/" + session + ".sent");
    // A folder in place of the side file cannot be read and, like a wrong size, means nothing was
    // delivered.
    QDir().mkpath(directory + "/" + session + ".sent");
    EXPECT_EQ(queue->pendingCounts(), (EventQueue::Counts { 2, 0 })) << "unreadable side file";

    // Stray entries and an unreadable journal entry are passed over and left in place.
    writeBytes(directory + "/notes.txt", "x");
    // The strays are an unrelated file, a side file with no journal, and a folder named like a
    // journal.
    writeBytes(directory + "/" + sessionAt(now.addSecs(-9)) + ".sent", QByteArray(8, '\0'));
    const QString unreadable = journal(sessionAt(now.addSecs(-5)));
    QDir().mkpath(unreadable + "/inner");
    EXPECT_EQ(queue->pendingCounts(), (EventQueue::Counts { 2, 0 }));
    EXPECT_EQ(queue->nextBatch(100, 10)->filePath, path);
    EXPECT_TRUE(QFileInfo::exists(unreadable + "/inner"));
    EXPECT_TRUE(QFileInfo::exists(directory + "/notes.txt"));
}

TEST_F(EventQueueTest, BatchesFollowKindsCountsAndBytes)
{
    const QByteArray mib(MiB, 'm');
    struct Case {
        const char* name;
        QByteArray records;
        std::vector<int> sizes; // events positive, reports negative
    };
    QByteArray many;
    for (int i = 0; i < 150; ++i)
        many += event("small");
    // Batches hold consecutive records of one kind, so a report between events makes three
    // batches; 150 events split at 100; three 1 MiB events fit one batch but a fourth does not; a
    // 4 MiB event still goes out, alone.
    const Case cases[] = {
        { "kinds in runs", event("a") + event("b") + journalRecord(2, "r") + event("c"), { 2, -1, 1 } },
        { "150 events", many, { 100, 50 } },
        { "1 MiB events", journalRecord(1, mib) + journalRecord(1, mib) + journalRecord(1, mib) + journalRecord(1, mib),
            { 3, 1 } },
        { "4 MiB event alone", event("a") + journalRecord(1, QByteArray(4 * MiB, 'x')) + event("b"), { 1, 1, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(directory).removeRecursively();
        auto queue = makeQueue();
        const QString path = writeJournal(sessionAt(now), c.records);
        EXPECT_EQ(batchSizes(*queue), c.sizes);
        EXPECT_FALSE(QFileInfo::exists(path)) << "a closed file fully delivered is deleted";
        EXPECT_EQ(QDir(directory).entryList(QDir::Files).size(), 0);
    }
}

TEST_F(EventQueueTest, RetiringTheOpenFileCompactsItAndAStaleBatchChangesNothing)
{
    auto queue = makeQueue();
    const QString session = sessionAt(now);
    queue->open(session, journalEnvelope(session));
    queue->write(RecordKind::event, "a", false);
    queue->write(RecordKind::event, "b", false);
    // Without a retire, nextBatch hands out the same pending records again, so first holds a while
    // all holds a and b.
    const auto first = queue->nextBatch(1, 1);
    const auto all = queue->nextBatch(100, 1);
    ASSERT_TRUE(first && all);
    // Retiring every record of the open file rewrites it down to its envelope, keeps mode 0600 and
    // removes the side file instead of storing an offset.
    queue->retire(*all);

    EXPECT_EQ(fileBytes(journal(session)), envelopeRecordFor(journalEnvelope(session)));
    EXPECT_EQ(modeOf(journal(session)), 0600);
    EXPECT_FALSE(QFileInfo::exists(directory + "/" + session + ".sent"));
    queue->retire(*first); // taken before the compaction: another inode
    EXPECT_FALSE(QFileInfo::exists(directory + "/" + session + ".sent"));

    // The compacted file still takes appends, and a lone report comes back as a reports batch.
    queue->write(RecordKind::report, "r", true);
    const auto next = queue->nextBatch(100, 10);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->kind, EventQueue::BatchKind::reports);
    EXPECT_EQ(next->payloads, std::vector<QByteArray> { "r" });
}

TEST_F(EventQueueTest, AgeCapDropsOldFilesAndMovesAnExpiredOpenFile)
{
    auto queue = makeQueue();
    const QDateTime old = now.addDays(-15);
    const QString stale = sessionAt(old);
    writeJournal(stale, event("a") + journalRecord(2, "r") + event("b"));
    const QString delivered = sessionAt(old.addSecs(1));
    const QString deliveredPath = writeJournal(delivered, event("x"));
    const std::uint64_t end = std::uint64_t(QFileInfo(deliveredPath).size());
    // An offset equal to the file size marks every record delivered, so this file adds nothing to
    // the drops.
    writeSent(delivered, QByteArray(reinterpret_cast<const char*>(&end), 8));
    const QString young = sessionAt(now.addDays(-13));
    writeJournal(young, event("kept"));
    const QString openSession = sessionAt(old.addSecs(2));
    queue->open(openSession, journalEnvelope(openSession));
    queue->write(RecordKind::event, "open", false);

    const auto drops = queue->enforceCaps(now);
    // Three events and one report: two events and the report from the stale file, plus the event
    // in the expired open file.
    EXPECT_EQ(drops, (std::vector<EventQueue::Drop> { { 3, 1, "age" } }));
    const QStringList files = queue->files();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0], journal(young));
    ASSERT_TRUE(queue->currentPath());
    EXPECT_EQ(files[1], *queue->currentPath());
    // The expired open file is replaced by one at a new path; its records count as dropped and
    // later writes go there.
    EXPECT_NE(*queue->currentPath(), journal(openSession));

    queue->write(RecordKind::event, "after", false);
    const auto moved = queue->parse(*queue->currentPath());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->envelope, journalEnvelope(openSession)) << "the envelope keeps its session";
    ASSERT_EQ(moved->records.size(), 1u);
    EXPECT_EQ(moved->records[0].payload, "after");
    EXPECT_TRUE(queue->enforceCaps(now).empty());
}

TEST_F(EventQueueTest, SizeCapDropsOldestFilesThenCompactsTheOpenFile)
{
    const QByteArray big(1000, 'x');
    // A 1500-byte cap is far below the total, so both closed files go and the open file is then
    // emptied to its envelope.
    auto queue = makeQueue(1500);
    writeJournal(sessionAt(now.addSecs(-20)), journalRecord(1, big) + journalRecord(2, "r"));
    writeJournal(sessionAt(now.addSecs(-10)), journalRecord(1, "small"));
    const QString session = sessionAt(now);
    queue->open(session, journalEnvelope(session));
    queue->write(RecordKind::event, big, false);
    queue->write(RecordKind::event, big, false);

    const auto drops = queue->enforceCaps(now);
    // Four events: one large and one small from the closed files and two large from the open file,
    // plus the oldest file's report.
    EXPECT_EQ(drops, (std::vector<EventQueue::Drop> { { 4, 1, "cap" } }));
    EXPECT_EQ(queue->files(), QStringList { journal(session) });
    EXPECT_EQ(fileBytes(journal(session)), envelopeRecordFor(journalEnvelope(session)));
    queue->write(RecordKind::event, "still open", false);
    EXPECT_EQ(queue->pendingCounts(), (EventQueue::Counts { 1, 0 }));
}

TEST_F(EventQueueTest, SizeCapEndsWhenAFileCannotBeDeleted)
{
    // A folder with a journal file's name: counted in the total, but unlink cannot remove it.
    auto queue = makeQueue(10);
    QDir().mkpath(journal(sessionAt(now)) + "/inner");
    // enforceCaps stops at the folder it cannot delete and reports no drop instead of looping.
    EXPECT_TRUE(queue->enforceCaps(now).empty());
}

TEST_F(EventQueueTest, ClearAllRemovesEverythingAndClosesTheJournal)
{
    auto queue = makeQueue();
    const QString session = sessionAt(now);
    queue->open(session, journalEnvelope(session));
    writeSent(session, QByteArray(8, '\0'));
    writeBytes(directory + "/stray.txt", "x");
    QDir().mkpath(directory + "/folder/inner");
    // clearAll removes every entry, stray files and nested folders included, and closes the
    // journal, so later writes throw NotOpen.
    queue->clearAll();
    EXPECT_TRUE(QDir(directory).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    EXPECT_THROW(queue->write(RecordKind::event, "x", false), EventQueue::NotOpen);
}

TEST_F(EventQueueTest, AFailedAppendLeavesLaterRecordsReadable)
{
    // The first write call stores part of the record and the next one fails, as on a full disk.
    for (bool cutFails : { false, true }) {
        SCOPED_TRACE(cutFails ? "cut fails" : "cut works");
        QDir(directory).removeRecursively();
        bool failNext = false;
        // While failNext is set, each write of more than 3 bytes stores 3 and reports that; the
        // first write of 3 bytes or fewer fails with ENOSPC and clears the flag, so later appends
        // succeed.
        EventQueue::SystemCalls calls {
            [&](int fd, const void* data, size_t size) -> ssize_t {
                if (!failNext)
                    return ::write(fd, data, size);
                if (size > 3) {
                    ::write(fd, data, 3);
                    return 3;
                }
                failNext = false;
                errno = ENOSPC;
                return -1;
            },
            [&](int fd, off_t size) {
                if (cutFails) {
                    errno = EIO;
                    return -1;
                }
                return ::ftruncate(fd, size);
            },
        };
        auto queue = makeQueue(24 * MiB, calls);
        const QString session = sessionAt(now);
        queue->open(session, journalEnvelope(session));
        queue->write(RecordKind::event, "before", false);
        failNext = true;
        try {
            queue->write(RecordKind::event, "lost", false);
            ADD_FAILURE() << "the append did not fail";
        } catch (const EventQueue::IOError& error) {
            EXPECT_EQ(error.code, ENOSPC);
        }
        queue->write(RecordKind::event, "after", false);
        queue->write(RecordKind::report, "report", true);
        // With a working truncate the queue keeps one file; if the cut fails, later records go to
        // a second file.
        EXPECT_EQ(queue->files().size(), cutFails ? 2 : 1);

        std::vector<QByteArray> delivered;
        while (auto batch = queue->nextBatch(100, 10)) {
            for (const QByteArray& payload : batch->payloads)
                delivered.push_back(payload);
            EXPECT_EQ(batch->envelope, journalEnvelope(session));
            queue->retire(*batch);
        }
        // The partly written record never reaches a batch, and every record after it is delivered
        // in order under the original envelope.
        EXPECT_EQ(delivered, (std::vector<QByteArray> { "before", "after", "report" }));
    }
}

TEST_F(EventQueueTest, AFailedEnvelopeWriteLeavesNoFileOpen)
{
    // Every write fails, so the envelope record cannot be stored when the journal is created.
    EventQueue::SystemCalls calls {
        [](int, const void*, size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        },
        ::ftruncate,
    };
    auto queue = makeQueue(24 * MiB, calls);
    const QString session = sessionAt(now);
    EXPECT_THROW(queue->open(session, journalEnvelope(session)), EventQueue::IOError);
    EXPECT_FALSE(QFileInfo::exists(journal(session)));
    EXPECT_THROW(queue->write(RecordKind::event, "x", false), EventQueue::NotOpen);
}

TEST_F(EventQueueTest, CachedParsesEqualFreshOnes)
{
    auto queue = makeQueue();
    QByteArray records;
    // Every fiftieth record (i = 49, 99, ...) is a report: six reports among 294 events, followed
    // by three stray bytes.
    for (int i = 0; i < 300; ++i)
        records += (i % 50 == 49) ? journalRecord(2, QByteArray::number(i)) : event(QByteArray::number(i).constData());
    const QString closed = writeJournal(sessionAt(now.addSecs(-5)), records + "tor");
    const QString session = sessionAt(now);
    queue->open(session, journalEnvelope(session));

    // A fresh queue has no cached parse, so equal results show the draining queue's cache tracks
    // each write and retire.
    auto compare = [&](const char* when) {
        SCOPED_TRACE(when);
        auto fresh = makeQueue();
        for (const QString& path : queue->files())
            EXPECT_EQ(queue->parse(path), fresh->parse(path)) << path.toStdString();
        EXPECT_EQ(queue->pendingCounts(), fresh->pendingCounts());
    };
    int step = 0;
    // Each step appends an event before retiring the batch, interleaving appends and retirements;
    // the 400-step limit stops the loop if the queue never empties.
    while (auto batch = queue->nextBatch(7, 3)) {
        queue->write(RecordKind::event, QByteArray::number(step), false);
        if (step % 5 == 0)
            compare("while draining");
        queue->retire(*batch);
        if (++step > 400)
            break;
    }
    compare("drained");
    EXPECT_FALSE(QFileInfo::exists(closed));
}
