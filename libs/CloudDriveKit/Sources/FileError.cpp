/*
 * Builds the two kinds of FileError: system failures, which carry the errno value and its strerror
 * text, and the readUnknown case, which carries readUnknownCode.
 */
#include "FileError.h"

#include <cstring>

namespace CloudDriveKit {

FileError::FileError(int code, bool isSystem, const QString& message, const QString& path)
    : std::runtime_error(message.toStdString())
    , m_code(code)
    , m_isSystem(isSystem)
    , m_path(path)
{
}

FileError FileError::system(int errorNumber, const QString& operation, const QString& path)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(errorNumber));
    return FileError(errorNumber, true, QStringLiteral("Unable to %1 \"%2\": %3").arg(operation, path, reason), path);
}

FileError FileError::readUnknown(const QString& path)
{
    // Passing false for isSystem is what lets isReadUnknown tell this case apart from a system
    // error whose errno happens to equal 256.
    return FileError(readUnknownCode, false,
        QStringLiteral("Unable to read \"%1\": the file could not be accessed").arg(path), path);
}

} // namespace CloudDriveKit
