#include "FeedbackOutbox.h"

#include "DiagnosticsFiles.h"
#include "FeedbackFileCopy.h"
#include "FeedbackMedia.h"
#include "MessageCoding.h"
#include "SerialQueue.h"
#include "UuidText.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace SkerrowKit {

namespace {

using Problem = SkerrowFeedback::Problem;
namespace v1 = skerrow::v1;

const QString stagingPrefix = QStringLiteral(".staging-");

// The platform's UUID text: exactly 36 characters in 8-4-4-4-12 groups, either case. Only such
// names are ever joined to the outbox path, so no name from a request can reach outside it.
bool isReportName(const QString& name)
{
    return name.size() == 36 && Platform::uuidFromText(name).has_value();
}

std::optional<struct stat> statusOf(const QString& path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

bool isDirectory(const QString& path)
{
    const auto info = statusOf(path);
    return info && S_ISDIR(info->st_mode);
}

// Every name in the folder, hidden ones included, in the order the file system lists them;
// none for a missing or unreadable folder.
QStringList namesIn(const QString& directory)
{
    return QDir(directory).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

// The sizes of the files directly inside `directory`; folders and other entries count 0.
std::int64_t bytesIn(const QString& directory)
{
    const QDir folder(directory);
    std::int64_t total = 0;
    for (const QString& name : namesIn(directory))
        if (const auto info = statusOf(folder.filePath(name)); info && S_ISREG(info->st_mode))
            total += std::int64_t(info->st_size);
    return total;
}

std::int64_t totalBytes(const std::vector<FeedbackOutbox::Entry>& entries)
{
    std::int64_t total = 0;
    for (const FeedbackOutbox::Entry& entry : entries)
        total += entry.bytes;
    return total;
}

void writeOrFail(const QString& path, QByteArrayView data)
{
    try {
        DiagnosticsFiles::replaceWhole(path, data);
    } catch (const DiagnosticsFiles::FileError&) {
        throw Problem(Problem::saveFailed);
    }
}

// Staging only reads and writes files, which may take a while for large videos; it gets a pool
// of its own so the courier keeps answering meanwhile.
Platform::SerialQueue& stagingPool()
{
    static Platform::SerialQueue pool(
        QStringLiteral("com.vexlo.skerrow.feedback-staging"), 4, Platform::SerialQueue::Finish::withApplication);
    return pool;
}

std::vector<v1::FeedbackAttachment> stageNow(
    const std::vector<SkerrowFeedback::Attachment>& attachments, const QString& staging)
{
    const QDir folder(staging);
    std::vector<v1::FeedbackAttachment> staged;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        const SkerrowFeedback::Attachment& attachment = attachments[i];
        const FeedbackMedia* media = FeedbackMedia::find(attachment.contentType);
        if (!media || !SkerrowFeedback::Attachment::isValidName(attachment.name))
            throw Problem(Problem::unsupportedAttachment);
        const QString extension = media->fileExtension.isEmpty() ? QStringLiteral("bin") : media->fileExtension;
        const QString destination = folder.filePath(QString::number(i) + QLatin1Char('.') + extension);
        // The copy is judged again, not the file as it was attached: the user may have replaced
        // it since.
        const FeedbackFileCopy::Result copied = FeedbackFileCopy::copy(attachment.file, destination,
            SkerrowFeedback::maxTotalAttachmentBytes - total, FeedbackFileCopy::Cloning::attempt);
        if (copied.size < 1 || !media->matches(copied.head))
            throw Problem(Problem::unsupportedAttachment);
        total += copied.size;
        v1::FeedbackAttachment& item = staged.emplace_back();
        item.set_name(attachment.name.toStdString());
        item.set_content_type(attachment.contentType.toStdString());
        item.set_size(copied.size);
        item.set_crc32c(copied.crc32c);
    }
    return staged;
}

} // namespace

void FeedbackOutbox::checkRoom(std::int64_t adding) const
{
    const std::vector<Entry> queued = entries();
    if (queued.size() >= std::size_t(std::max(maxReports, 0)) || totalBytes(queued) + adding > maxBytes)
        throw Problem(Problem::outboxFull);
}

QString FeedbackOutbox::makeStaging() const
{
    DiagnosticsFiles::protectDirectory(directory);
    const QString path
        = QDir(directory).filePath(stagingPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower());
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        throw Problem(Problem::saveFailed);
    return path;
}

QFuture<std::vector<v1::FeedbackAttachment>> FeedbackOutbox::stage(
    std::vector<SkerrowFeedback::Attachment> attachments, QString staging)
{
    return stagingPool().run([attachments = std::move(attachments), staging = std::move(staging)] {
        return stageNow(attachments, staging);
    });
}

void FeedbackOutbox::commit(const v1::SubmitFeedbackRequest& request, const QString& staging) const
{
    const QString target = reportPath(QString::fromStdString(request.feedback().event_id()));
    if (target.isEmpty())
        throw Problem(Problem::saveFailed);
    const QByteArray report = encodeMessage(request);
    const QByteArray uploads = FeedbackUploads::fresh(std::size_t(request.feedback().attachments_size())).encode();
    // Measured on what was actually staged: a file that grew while it was copied counts in full.
    const std::int64_t bytes = bytesIn(staging) + report.size() + uploads.size();
    checkRoom(bytes);
    if (request.feedback().diagnostics() == v1::FEEDBACK_DIAGNOSTICS_SHARED)
        writeOrFail(QDir(directory).filePath(QLatin1String(sharingMarkName)), {});
    const QDir folder(staging);
    writeOrFail(folder.filePath(QLatin1String(reportFileName)), report);
    writeOrFail(folder.filePath(QLatin1String(uploadsFileName)), uploads);
    // A plain rename would quietly replace an empty folder of the same name; publishing must
    // never take the place of anything.
    if (::renameat2(AT_FDCWD, QFile::encodeName(staging).constData(), AT_FDCWD, QFile::encodeName(target).constData(),
            RENAME_NOREPLACE)
        != 0)
        throw Problem(Problem::saveFailed);
}

void FeedbackOutbox::discard(const QString& path) const
{
    DiagnosticsFiles::removeItem(path);
}

std::vector<FeedbackOutbox::Entry> FeedbackOutbox::entries() const
{
    const QDir folder(directory);
    std::vector<Entry> result;
    for (const QString& name : namesIn(directory)) {
        const QString path = folder.filePath(name);
        if (isReportName(name) && isDirectory(path))
            result.push_back({ name, path, bytesIn(path) });
    }
    // Plain comparison of lower-case time-ordered identifiers puts the oldest report first.
    std::stable_sort(result.begin(), result.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    return result;
}

bool FeedbackOutbox::replace(const v1::SubmitFeedbackRequest& request) const
{
    const QString path = reportPath(QString::fromStdString(request.feedback().event_id()));
    if (path.isEmpty() || !isDirectory(path))
        return false;
    return DiagnosticsFiles::tryReplaceWhole(
        QDir(path).filePath(QLatin1String(reportFileName)), encodeMessage(request));
}

bool FeedbackOutbox::store(const FeedbackUploads& uploads, const QString& id) const
{
    const QString path = reportPath(id);
    if (path.isEmpty() || !isDirectory(path))
        return false;
    return DiagnosticsFiles::tryReplaceWhole(QDir(path).filePath(QLatin1String(uploadsFileName)), uploads.encode());
}

void FeedbackOutbox::remove(const QString& id) const
{
    if (const QString path = reportPath(id); !path.isEmpty())
        DiagnosticsFiles::removeItem(path);
}

void FeedbackOutbox::sweep(const std::set<QString>& keeping) const
{
    const QDir folder(directory);
    for (const QString& name : namesIn(directory))
        if (!isReportName(name) && name != QLatin1String(sharingMarkName) && !keeping.contains(name))
            DiagnosticsFiles::removeItem(folder.filePath(name));
}

void FeedbackOutbox::clearSharingMark() const
{
    DiagnosticsFiles::removeItem(QDir(directory).filePath(QLatin1String(sharingMarkName)));
}

QString FeedbackOutbox::reportPath(const QString& id) const
{
    return isReportName(id) ? QDir(directory).filePath(id) : QString();
}

} // namespace SkerrowKit
