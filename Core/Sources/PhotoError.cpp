/*
 * Turns an error's kind into the sentence shown to the user: processing errors pass their own
 * message through, and every other kind maps to a fixed sentence. The UTF-8 form is made once at
 * construction, so what() returns a pointer that stays valid as long as the error.
 */
#include "PhotoError.h"

namespace corvia {

namespace {

QString describe(PhotoError::Kind kind, const QString& message)
{
    switch (kind) {
    case PhotoError::Kind::processing:
        return message;
    case PhotoError::Kind::unreadableImage:
        return QStringLiteral("This file could not be opened as a photo. Choose a JPEG, PNG, or HEIC image.");
    case PhotoError::Kind::invalidDimensions:
        return QStringLiteral("Choose a width and height between 64 and 4096 pixels.");
    case PhotoError::Kind::invalidRecipe:
        return QStringLiteral("Some editing settings are outside the supported range.");
    case PhotoError::Kind::missingAsset:
        return QStringLiteral("A photo used by this edit is missing. Your original files have not been changed.");
    case PhotoError::Kind::noSubject:
        return QStringLiteral("A clear subject could not be found. Try a photo with more separation from its "
                              "background, or refine the edges manually.");
    case PhotoError::Kind::unsupportedLibrary:
        return QStringLiteral("This photo library could not be read. Its files have been kept.");
    case PhotoError::Kind::invalidAssetName:
        return QStringLiteral("This photo file has an invalid name.");
    case PhotoError::Kind::documentsAccessDenied:
        return QStringLiteral("Corvia keeps its library in Documents \u203A Corvia, and your user account cannot "
                              "read or write that folder. Open it in the file manager and give yourself access.");
    }
    // This is reached only for a kind value outside the listed cases, which then falls back to the
    // stored message.
    return message;
}

} // namespace

PhotoError::PhotoError(Kind kind, const QString& message)
    : m_kind(kind)
    , m_message(kind == Kind::processing ? message : QString())
    , m_utf8(describe(kind, m_message).toUtf8())
{
}

QString PhotoError::errorDescription() const
{
    return describe(m_kind, m_message);
}

} // namespace corvia
