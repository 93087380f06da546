/*
 * Each error is a function-local static, built on first use and returned by reference for the rest
 * of the process. Its translation is therefore looked up in the language active at that first
 * call.
 */
#include "PasskeyErrors.h"

#include <QCoreApplication>

namespace HalcyraKit::PasskeyErrors {

namespace {

HalcyraError passkeyError(const char* englishMessage)
{
    return HalcyraError(QStringLiteral("passkey"), QCoreApplication::translate("HalcyraError", englishMessage));
}

} // namespace

const HalcyraError& notUsed()
{
    // QT_TRANSLATE_NOOP only marks the English text for extraction; passkeyError does the lookup
    // at run time.
    static const HalcyraError error
        = passkeyError(QT_TRANSLATE_NOOP("HalcyraError", "The passkey couldn\u2019t be used. Try again."));
    return error;
}

const HalcyraError& notSaved()
{
    static const HalcyraError error
        = passkeyError(QT_TRANSLATE_NOOP("HalcyraError", "The passkey couldn\u2019t be saved. Try again."));
    return error;
}

const HalcyraError& noWindow()
{
    static const HalcyraError error
        = passkeyError(QT_TRANSLATE_NOOP("HalcyraError", "Open the app\u2019s window, then try the passkey again."));
    return error;
}

const HalcyraError& noSecurityKey()
{
    static const HalcyraError error
        = passkeyError(QT_TRANSLATE_NOOP("HalcyraError", "Connect your security key, then try the passkey again."));
    return error;
}

} // namespace HalcyraKit::PasskeyErrors
