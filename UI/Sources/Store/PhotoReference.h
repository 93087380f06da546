#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

namespace corvia {

// A photo of this library named by its id, as it travels through drags and the clipboard in
// the program's own transfer type. Two references are equal when their ids are.
//
// The type is declared as "com.vexlo.corvia.photo", a kind of plain data. Qt's drag and
// clipboard machinery speaks MIME types, so on the wire the same type is carried under the MIME
// name "application/x-com.vexlo.corvia.photo" (the "x-" prefix marks a private type, as
// freedesktop.org asks of types that are not registered).
struct PhotoReference {
    QUuid id;

    static QString typeIdentifier() { return QStringLiteral("com.vexlo.corvia.photo"); }
    static QString mimeType() { return QStringLiteral("application/x-com.vexlo.corvia.photo"); }

    // The JSON object with the one member "id", the upper-case hyphenated UUID, written without
    // spaces: {"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF"}.
    QByteArray encoded() const;
    // Reads that form back. Throws Platform::DecodingError when the text is no JSON object,
    // lacks "id", or its "id" is no valid UUID string. Other members are ignored.
    static PhotoReference decoded(const QByteArray& json);

    bool operator==(const PhotoReference& other) const { return id == other.id; }
};

inline size_t qHash(const PhotoReference& reference, size_t seed = 0)
{
    return qHash(reference.id, seed);
}

} // namespace corvia
