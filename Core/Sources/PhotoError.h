#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace corvia {

// The one error of the photo model, the library storage and the image pipeline. Every case
// carries a complete sentence for the user; what() returns it as UTF-8.
class PhotoError : public std::exception {
public:
    enum class Kind {
        processing,
        unreadableImage,
        invalidDimensions,
        invalidRecipe,
        missingAsset,
        noSubject,
        unsupportedLibrary,
        invalidAssetName,
        documentsAccessDenied,
    };

    static PhotoError processing(const QString& message) { return PhotoError(Kind::processing, message); }
    static PhotoError unreadableImage() { return PhotoError(Kind::unreadableImage); }
    static PhotoError invalidDimensions() { return PhotoError(Kind::invalidDimensions); }
    static PhotoError invalidRecipe() { return PhotoError(Kind::invalidRecipe); }
    static PhotoError missingAsset() { return PhotoError(Kind::missingAsset); }
    static PhotoError noSubject() { return PhotoError(Kind::noSubject); }
    static PhotoError unsupportedLibrary() { return PhotoError(Kind::unsupportedLibrary); }
    static PhotoError invalidAssetName() { return PhotoError(Kind::invalidAssetName); }
    static PhotoError documentsAccessDenied() { return PhotoError(Kind::documentsAccessDenied); }

    explicit PhotoError(Kind kind, const QString& message = {});

    Kind kind() const { return m_kind; }
    // The message of a `processing` error; empty for the other cases.
    const QString& message() const { return m_message; }
    // The text shown to the user; never empty for the fixed cases.
    QString errorDescription() const;
    const char* what() const noexcept override { return m_utf8.constData(); }

    // Same case and, for `processing`, the same message.
    bool operator==(const PhotoError& other) const { return m_kind == other.m_kind && m_message == other.m_message; }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace corvia
