#pragma once

#include <QString>

#include <exception>
#include <string>

namespace HalcyraKit {

// The one error of the account client: a short snake_case `code` that callers test (the
// service's own code for a service error) and a complete sentence for the user, shown as it
// stands, which is also what(). Two errors are equal when both code and message are.
class HalcyraError : public std::exception {
public:
    HalcyraError(QString code, QString message);

    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

    bool operator==(const HalcyraError& other) const { return m_code == other.m_code && m_message == other.m_message; }

    // The shared errors. Each message is translated once, on first use, with its English text as
    // the key, so an application without a translation shows the English text.
    // A 401 without a readable error body, or a session that is required but not stored.
    static const HalcyraError& unauthorized();
    // A transport failure or another error reply without a readable error body.
    static const HalcyraError& offline();
    // The service refused Sign in with Apple for this app.
    static const HalcyraError& appleSignInUnavailable();
    // Signing out everywhere was refused because this device's session had already ended.
    static const HalcyraError& sessionEndedElsewhere();

private:
    QString m_code;
    QString m_message;
    std::string m_what;
};

} // namespace HalcyraKit
