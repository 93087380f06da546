#include "FeedbackSourceFile.h"

#include "SkerrowFeedback.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SkerrowKit {

FeedbackSourceFile::FeedbackSourceFile(const QUrl& file)
{
    using Problem = SkerrowFeedback::Problem;
    if (!file.isLocalFile())
        throw Problem(Problem::unreadableAttachment);
    const QByteArray path = QFile::encodeName(file.toLocalFile());
    // O_NOCTTY: a terminal named as an attachment must not become the application's
    // controlling terminal on its way to being refused.
    m_descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_descriptor < 0)
        throw Problem(Problem::unreadableAttachment);
    struct stat info { };
    const int flags = ::fstat(m_descriptor, &info) == 0 && S_ISREG(info.st_mode) ? ::fcntl(m_descriptor, F_GETFL) : -1;
    if (flags < 0 || ::fcntl(m_descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(m_descriptor);
        throw Problem(Problem::unreadableAttachment);
    }
    m_size = std::int64_t(info.st_size);
}

FeedbackSourceFile::~FeedbackSourceFile()
{
    ::close(m_descriptor);
}

} // namespace SkerrowKit
