#pragma once

#include <QString>

#include <stdexcept>

namespace CloudDriveKit {

// A failure of a file operation as the operating system reported it. `code()` is the errno
// value for system failures, so callers can recognise "permission denied" and the like, or
// readUnknownCode when a coordinated operation ended without its body ever running and
// without a reason (the platform's generic "could not read" case, code 256).
class FileError : public std::runtime_error {
public:
    static constexpr int readUnknownCode = 256;

    // "Unable to <operation> "<path>": <strerror(errorNumber)>".
    static FileError system(int errorNumber, const QString& operation, const QString& path);
    static FileError readUnknown(const QString& path);

    int code() const { return m_code; }
    bool isReadUnknown() const { return m_code == readUnknownCode && !m_isSystem; }
    // The errno value of a system failure; 0 for readUnknown.
    int errorNumber() const { return m_isSystem ? m_code : 0; }
    const QString& path() const { return m_path; }

private:
    FileError(int code, bool isSystem, const QString& message, const QString& path);

    int m_code;
    bool m_isSystem;
    QString m_path;
};

} // namespace CloudDriveKit
