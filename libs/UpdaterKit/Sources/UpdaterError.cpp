/*
 * Stores an error's fields and formats its log line.
 */
#include "UpdaterError.h"

namespace UpdaterKit {

// The UTF-8 copy is kept as a member, so the pointer what() returns lives as long as the error.
UpdaterError::UpdaterError(int code, QString message, std::optional<int> reason, bool userInitiated)
    : m_code(code)
    , m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
    , m_reason(reason)
    , m_userInitiated(userInitiated)
{
}

QString UpdaterError::description() const
{
    return QStringLiteral("%1 error %2: %3").arg(domain).arg(m_code).arg(m_message);
}

} // namespace UpdaterKit
