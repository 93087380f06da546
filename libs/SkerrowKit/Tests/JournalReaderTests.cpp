/*
 * Checks the event journal's on-disk format against a separate reader. The queue writes an
 * envelope, events and a crash report through an injectable write call, one append is made to fail
 * halfway, and a batch is retired. A Python script, given the protobuf compiler and schema paths,
 * then prints each record for the test to match. Its output begins with the delivered offset, then
 * has one "record kind=" section per record.
 */
#include "EventQueue.h"
#include "HTTPTestServer.h"
#include "JournalTestSupport.h"
#include "skerrow/v1/crash.pb.h"
#include "skerrow/v1/event.pb.h"
#include "UUIDv7.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace SkerrowKit;
namespace v1 = skerrow::v1;

namespace {

// Serializes any protobuf message into the bytes the queue takes as a payload.
QByteArray serialized(const google::protobuf::Message& message)
{
    return QByteArray::fromStdString(message.SerializeAsString());
}

} // namespace

// A reader written from the file layout alone (Python's struct, payloads through protoc) reads
// what the journal wrote, including a record appended after a failed append and the delivered
// offset in the side file.
TEST(JournalReader, IndependentReaderReadsTheJournal)
{
    const QString python = QStandardPaths::findExecutable("python3");
    ASSERT_FALSE(python.isEmpty());
    QTemporaryDir temporary;
    bool failOnce = false;
    EventQueue::SystemCalls calls {
        [&](int fd, const void* data, size_t size) -> ssize_t {
            if (std::exchange(failOnce, false)) {
                ::write(fd, data, size / 2);
                errno = ENOSPC;
                return -1;
            }
            return ::write(fd, data, size);
        },
        ::ftruncate,
    };
    EventQueue queue(temporary.path() + "/queue", 1 << 24, std::chrono::hours(1), calls);
    const QString session = UUIDv7Kit::UUIDv7::text(UUIDv7Kit::UUIDv7::make(QDateTime::currentDateTimeUtc()));
    queue.open(session, journalEnvelope(session));

    v1::Event launch;
    launch.set_name("app.launch");
    launch.set_sequence(1);
    auto* kind = launch.add_attributes();
    kind->set_key("kind");
    kind->set_string_value("cold");
    queue.write(EventQueue::RecordKind::event, serialized(launch), false);
    v1::Event lost;
    lost.set_name("lost.event");
    failOnce = true;
    // The failed append throws IOError, and the lost event must not appear to the reader.
    EXPECT_THROW(queue.write(EventQueue::RecordKind::event, serialized(lost), false), EventQueue::IOError);
    v1::CrashReport report;
    report.set_previous_session_id("018cc251-f401-7abc-8def-0123456789ab");
    report.set_signal("SIGSEGV");
    queue.write(EventQueue::RecordKind::report, serialized(report), true);
    v1::Event ready;
    ready.set_name("app.ready");
    ready.set_sequence(2);
    queue.write(EventQueue::RecordKind::event, serialized(ready), false);
    // Retiring the batch stores its end offset, which the reader prints first.
    const auto batch = queue.nextBatch(100, 10);
    ASSERT_TRUE(batch);
    queue.retire(*batch);

    QProcess reader;
    reader.start(python,
        { QStringLiteral(CORVIA_TEST_FIXTURES "/read_journal.py"), SKERROW_PROTOC, SKERROW_PROTO_ROOT,
            SKERROW_PROTOBUF_INCLUDE, *queue.currentPath() });
    ASSERT_TRUE(reader.waitForFinished(HTTPKit::testHangCeilingMilliseconds));
    const QString output = QString::fromUtf8(reader.readAllStandardOutput());
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString() << output.toStdString();

    // Splitting on the section marker gives the header, then the envelope (kind 0), launch (1),
    // crash report (2) and ready (1).
    const QStringList records = output.split("record kind=");
    ASSERT_EQ(records.size(), 5) << output.toStdString();
    EXPECT_TRUE(records[0].startsWith(QStringLiteral("delivered %1\n").arg(batch->endOffset))) << output.toStdString();
    // The envelope carries this session id and an empty sent_at.
    EXPECT_TRUE(records[1].startsWith("0 ") && records[1].contains("session_id: \"" + session + "\"")
        && records[1].contains("sent_at {\n  }"))
        << records[1].toStdString();
    EXPECT_TRUE(records[2].startsWith("1 ") && records[2].contains("name: \"app.launch\"")
        && records[2].contains("string_value: \"cold\""));
    EXPECT_TRUE(records[3].startsWith("2 ") && records[3].contains("signal: \"SIGSEGV\""));
    EXPECT_TRUE(records[4].startsWith("1 ") && records[4].contains("name: \"app.ready\""));
    // The launch record ends at the retired batch's end offset.
    EXPECT_TRUE(records[2].contains(QStringLiteral("end=%1").arg(batch->endOffset)));
    EXPECT_FALSE(output.contains("lost.event"));
}
