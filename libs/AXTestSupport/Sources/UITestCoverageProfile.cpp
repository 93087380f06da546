/*
 * Decides where the coverage profile is written, hands that name to the runtime, and writes the
 * counters on request. writeFile resolves the file, configures the runtime and writes
 * buffer-<pid>.profraw from the runtime's buffer. If that fails, it asks the runtime to dump and
 * looks for any .profraw in the profile directory. Success leaves a flushed-<pid> marker and
 * failure a coverage-diagnostics-<pid>.txt beside the profile. The process id in each name keeps
 * several processes apart in one directory.
 */
#include "UITestCoverageProfile.h"

#include "LLVMProfileShims.h"
#include "UnifiedLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

namespace AXTestSupport::UITestCoverageProfile {

namespace {

const QLoggingCategory& coverageLog()
{
    return Platform::logCategory("dev.trevik.fendrel", "ax-coverage");
}

// A candidate starting with this prefix has the prefix replaced by the shared folder.
const QString testRootProfileData = QStringLiteral("__TESTROOT__/ProfileData");

QString processIdentifier()
{
    return QString::number(QCoreApplication::applicationPid());
}

QString fileInProfileDirectory(const QString& profileFile, const QString& name)
{
    return QDir(profileDirectory(profileFile)).filePath(name);
}

// The extension of a path's last part, the way file names are usually read: "a.profraw"
// has "profraw", ".hidden" and "name." have none.
QString lastPartExtension(const QString& path)
{
    QString last = path;
    while (last.endsWith(QLatin1Char('/')))
        last.chop(1);
    // With no slash, lastIndexOf gives -1, so the whole name is kept. For example,
    // "dir/a.profraw/" gives "a.profraw", whose extension is "profraw".
    last = last.mid(last.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // No dot (-1) or a leading dot (0) means no extension. "name." yields an empty string from
    // mid.
    if (dot <= 0)
        return QString();
    return last.mid(dot + 1);
}

// Replaces the file at `path` in one step, so a runner never reads half a marker.
std::optional<QString> saveAtomically(const QString& path, const QByteArray& contents)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(contents) != contents.size()) {
        const QString error = file.errorString();
        // The error is read first, then the write is cancelled so the old file at path stays
        // untouched.
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

void writeFlushedMarker(const QString& profileFile)
{
    // A failed marker is only logged; writeFile's result does not depend on it.
    if (auto error = saveAtomically(fileInProfileDirectory(profileFile, flushedMarkerFileName()), "ok"))
        qCCritical(coverageLog).noquote() << "AX coverage: failed to write flushed marker:" << *error;
}

void writeDiagnostics(const QStringList& lines, const QString& profileFile)
{
    const QByteArray contents = lines.join(QLatin1Char('\n')).toUtf8();
    if (auto error = saveAtomically(fileInProfileDirectory(profileFile, diagnosticsFileName()), contents))
        qCCritical(coverageLog).noquote() << "AX coverage: failed to write diagnostics:" << *error;
}

QString truth(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString bufferFileName()
{
    return QStringLiteral("buffer-%1.profraw").arg(processIdentifier());
}
QString flushedMarkerFileName()
{
    return QStringLiteral("flushed-%1").arg(processIdentifier());
}
QString diagnosticsFileName()
{
    return QStringLiteral("coverage-diagnostics-%1.txt").arg(processIdentifier());
}

std::optional<QString> resolveProfileFile(const std::optional<QString>& profileFileOverride,
    const QProcessEnvironment& environment, const QString& sharedFolder)
{
    // Order of precedence: the override, then TREVIK_AX_PROFILE_FILE, then LLVM_PROFILE_FILE. A
    // value that is set but empty counts as none.
    std::optional<QString> candidate = profileFileOverride;
    if (!candidate) {
        if (environment.contains(QStringLiteral("TREVIK_AX_PROFILE_FILE")))
            candidate = environment.value(QStringLiteral("TREVIK_AX_PROFILE_FILE"));
        else if (environment.contains(QStringLiteral("LLVM_PROFILE_FILE")))
            candidate = environment.value(QStringLiteral("LLVM_PROFILE_FILE"));
    }
    if (candidate && candidate->isEmpty())
        candidate.reset();

    // For example, "__TESTROOT__/ProfileData/x.profraw" becomes the shared folder followed by
    // "/x.profraw".
    if (candidate && candidate->startsWith(testRootProfileData))
        return sharedFolder + candidate->mid(testRootProfileData.size());
    // When the shared folder exists, it replaces any other candidate, an override included, with a
    // per-module, per-process name pattern.
    if (QFileInfo::exists(sharedFolder))
        return sharedFolder + QStringLiteral("/%m-%p.profraw");
    // Otherwise the candidate is returned as given, possibly absent.
    return candidate;
}

std::optional<QString> profileFileFromEnvironment(const std::optional<QString>& profileFileOverride)
{
    return resolveProfileFile(profileFileOverride, QProcessEnvironment::systemEnvironment(), sharedProfileFolder);
}

QString profileDirectory(const QString& profileFile)
{
    // A relative profile file is resolved against the current directory.
    const QString absolute = QDir::current().absoluteFilePath(profileFile);
    // A path ending in "/" whose last part has no extension is itself the directory: "/tmp/prof/"
    // gives "/tmp/prof". "/tmp/x.d/" has the extension "d", so it gives its parent, "/tmp".
    if (lastPartExtension(absolute).isEmpty() && absolute.endsWith(QLatin1Char('/')))
        return QDir::cleanPath(absolute);
    return QFileInfo(QDir::cleanPath(absolute)).path();
}

bool configure(const QString& profileFile)
{
    std::error_code error;
    // The error_code overload never throws; a failure is logged and configuration goes on.
    std::filesystem::create_directories(QFile::encodeName(profileDirectory(profileFile)).toStdString(), error);
    if (error)
        qCCritical(coverageLog).noquote()
            << "AX coverage: failed to create profile directory:" << QString::fromStdString(error.message());

    // The runtime keeps this pointer and reads it again when the process exits, after static
    // destructors have run, so the copy is deliberately never freed.
    char* kept = ::strdup(QFile::encodeName(profileFile).constData());
    // strdup returns null when allocation fails, and then the runtime is never called.
    if (!kept)
        return false;
    // False also when no runtime is linked in.
    return TrevikLLVMProfileSetFilename(kept) != 0;
}

BufferProfileWriteResult writeBufferProfile(const QString& profileFile)
{
    const uint64_t size = TrevikLLVMProfileGetSizeForBuffer();
    // A size of 0 means no runtime buffer. The result is status -1 with no path, which sends
    // writeFile to the dump fallback.
    if (size < 1)
        return { -1, 0, std::nullopt, std::nullopt };
    const QString path = fileInProfileDirectory(profileFile, bufferFileName());

    std::vector<char> buffer;
    try {
        // Allocating a very large size can throw. -2 is this code's own failure status, used for
        // allocation and file errors alike.
        buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        const QString message = QStringLiteral("Unable to allocate %1 bytes for the profile buffer").arg(size);
        qCCritical(coverageLog).noquote() << "AX coverage: failed to write buffer profile:" << message;
        return { -2, size, path, message };
    }
    const int status = TrevikLLVMProfileWriteBuffer(buffer.data());
    // A runtime failure returns its status with the path but no message, and no file is opened.
    if (status != 0)
        return { status, size, path, std::nullopt };

    QFile file(path);
    // Truncate keeps an older, longer file of the same process from leaving trailing bytes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(buffer.data(), qint64(size)) != qint64(size) || !file.flush()) {
        const QString message = file.errorString();
        qCCritical(coverageLog).noquote() << "AX coverage: failed to write buffer profile:" << message;
        return { -2, size, path, message };
    }
    return { 0, size, path, std::nullopt };
}

bool hasRawProfile(const QString& profileFile)
{
    const QDir directory(profileDirectory(profileFile));
    // The search goes into subdirectories and hidden entries. Any entry whose relative path ends
    // in ".profraw" counts, including files from earlier flushes.
    QDirIterator entries(directory.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        if (directory.relativeFilePath(entries.next()).endsWith(QLatin1String(".profraw")))
            return true;
    }
    return false;
}

bool writeFile(const std::optional<QString>& profileFileOverride)
{
    const std::optional<QString> profileFile = profileFileFromEnvironment(profileFileOverride);
    if (!profileFile) {
        qCCritical(coverageLog) << "AX coverage: flush requested but no profile file is configured";
        return false;
    }
    qCInfo(coverageLog).noquote() << "AX coverage: flushing profile to" << *profileFile;

    QStringList lines { QStringLiteral("profileFile=") + *profileFile };
    // The runtime is configured again on every flush. The result is only recorded in the
    // diagnostics and does not decide success.
    const bool configured = configure(*profileFile);
    lines << QStringLiteral("configured=") + truth(configured);

    const BufferProfileWriteResult result = writeBufferProfile(*profileFile);
    lines << QStringLiteral("bufferStatus=%1 bufferSize=%2 bufferPath=%3")
                 .arg(result.status)
                 .arg(result.size)
                 .arg(result.path.value_or(QStringLiteral("<none>")));
    if (result.errorMessage)
        lines << QStringLiteral("bufferError=") + *result.errorMessage;

    // The path is absent only in the size-0 case, which already has status -1.
    bool succeeded = result.status == 0 && result.path;
    int dumpStatus = 0;
    if (!succeeded) {
        // Fallback: the runtime dumps to the name given by configure. Success then needs status 0
        // and at least one .profraw in the directory.
        dumpStatus = TrevikLLVMProfileDump();
        const bool hasRaw = hasRawProfile(*profileFile);
        lines << QStringLiteral("dumpStatus=%1 hasRawProfile=%2").arg(dumpStatus).arg(truth(hasRaw));
        succeeded = dumpStatus == 0 && hasRaw;
    }

    if (!succeeded) {
        // The diagnostics file is written only on failure, and the marker only on success.
        writeDiagnostics(lines, *profileFile);
        qCCritical(coverageLog).noquote() << QStringLiteral("AX coverage: buffer write status %1, buffer size %2")
                                                 .arg(result.status)
                                                 .arg(result.size);
        // dumpStatus stays 0 when the buffer write succeeded and no dump was tried.
        if (dumpStatus != 0)
            qCCritical(coverageLog).noquote()
                << QStringLiteral("AX coverage: __llvm_profile_dump returned %1").arg(dumpStatus);
        return false;
    }
    writeFlushedMarker(*profileFile);
    return true;
}

} // namespace AXTestSupport::UITestCoverageProfile
