/*
 * Constructs the error type and its shared instances. Each shared error is a function-local static
 * holding a fixed code and a message translated in the "HalcyraError" context.
 */
#include "HalcyraError.h"

#include <QCoreApplication>

namespace HalcyraKit {

namespace {

// Translation happens when the static is first built, so the language in effect at the first call
// is kept for the rest of the process.
HalcyraError sharedError(const char* code, const char* englishMessage)
{
    return HalcyraError(QString::fromLatin1(code), QCoreApplication::translate("HalcyraError", englishMessage));
}

} // namespace

// m_what is built from m_message, which works because m_message is declared, and so initialised,
// before m_what. what() therefore returns the message as UTF-8.
HalcyraError::HalcyraError(QString code, QString message)
    : m_code(std::move(code))
    , m_message(std::move(message))
    , m_what(m_message.toStdString())
{
}

// Function-local statics: built once, on first use, safely from any thread.
const HalcyraError& HalcyraError::unauthorized()
{
    // QT_TRANSLATE_NOOP only marks the English text for extraction and yields it unchanged;
    // sharedError does the actual translation.
    static const HalcyraError error
        = sharedError("unauthorized", QT_TRANSLATE_NOOP("HalcyraError", "Sign in to continue."));
    return error;
}

const HalcyraError& HalcyraError::offline()
{
    static const HalcyraError error = sharedError("offline",
        QT_TRANSLATE_NOOP("HalcyraError", "Halcyra can\u2019t be reached. Check your connection and try again."));
    return error;
}

const HalcyraError& HalcyraError::appleSignInUnavailable()
{
    static const HalcyraError error = sharedError("apple_sign_in_unavailable",
        QT_TRANSLATE_NOOP("HalcyraError",
            "Sign in with Apple isn\u2019t available in this app yet. Sign in with a passkey or an emailed code."));
    return error;
}

const HalcyraError& HalcyraError::sessionEndedElsewhere()
{
    static const HalcyraError error = sharedError("session_ended",
        QT_TRANSLATE_NOOP("HalcyraError",
            "This device was already signed out of Halcyra, so your other devices and the web are still signed "
            "in. Sign out, sign in again, and then sign out everywhere."));
    return error;
}

} // namespace HalcyraKit
