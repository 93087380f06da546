/*
 * Builds the two output closures that buffered trace sinks drain into. Both add the line feed and
 * write through writeFully, which retries after interruptions and partial writes and gives up
 * quietly on any other error. The artifact closure records the folder and file path once and then
 * reopens the file for each line, so nothing stays open between lines.
 */
#include "TraceOutputs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Observability::TraceOutputs {

namespace {

// Writes all of `bytes` unless the descriptor reports an error other than an interruption.
void writeFully(int descriptor, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // A short write moves the pointer forward by the bytes written, and the loop sends the rest.
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        left -= written;
    }
}

} // namespace

BufferedTraceSink::Output standardError()
{
    return [](const QByteArray& line) { writeFully(STDERR_FILENO, line + '\n'); };
}

std::optional<QString> artifactFolderFromEnvironment()
{
    const QString folder = qEnvironmentVariable("TEST_UNDECLARED_OUTPUTS_DIR");
    // An empty value is treated the same as an unset one.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

QString artifactFileName()
{
    return QStringLiteral("test-trace-%1.log").arg(::getpid());
}

BufferedTraceSink::Output artifactFile(const QString& folder)
{
    // The path, including the process id, is fixed when the output is created.
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(artifactFileName()));
    return [folder, path](const QByteArray& line) {
        // The folder is made again before each line, so a line still lands if the folder was
        // removed after creation.
        QDir().mkpath(folder);
        const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (descriptor < 0)
            return;
        writeFully(descriptor, line + '\n');
        ::close(descriptor);
    };
}

} // namespace Observability::TraceOutputs
