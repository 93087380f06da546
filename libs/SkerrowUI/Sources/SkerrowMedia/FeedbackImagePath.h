#pragma once

#include "FeedbackPreparation.h"

#include <QImage>
#include <QMimeType>
#include <QSize>
#include <QString>

#include <optional>

// The image path of preparation, open to the module's tests: a decodable picture file and what
// is done with it.
namespace SkerrowUI::FeedbackMedia {

// A picture file that one of our decoders can read: Qt's image readers, or libheif for HEIF.
class Picture {
public:
    // None when no decoder reads the file.
    static std::optional<Picture> open(const QString& path);

    const QString& path() const { return m_path; }
    // What the content shows the file to be.
    const QMimeType& type() const { return m_type; }
    // Width and height as stored; invalid when the decoder can't tell them ahead of decoding.
    QSize storedSize() const { return m_stored; }
    // The size once turned upright; 0 by 0 when the stored size is unknown.
    QSize uprightSize() const;
    // Read by libheif rather than Qt.
    bool isHeif() const { return m_heif; }
    // Forgets the stored size, as for a file whose header doesn't give it.
    void forgetSize() { m_stored = QSize(); }

    // The picture with its longer side at most `maxPixels` (0: its own size), upright or as
    // stored; never enlarged. Null when decoding fails. A known size lets the decoder scale
    // while it decodes; an unknown one decodes the whole picture first.
    QImage decode(int maxPixels, bool upright = true) const;

private:
    QString m_path;
    QMimeType m_type;
    QSize m_stored;
    bool m_sideways = false;
    bool m_heif = false;
};

// The image path for an opened picture: sent in its own format (copied, or written again without
// location) when that is PNG, JPEG or HEIC, else (or when that fails) converted to PNG.
Result prepareImage(const Picture& picture, const FeedbackFiles::Directory& into);
// Opens the pick and runs the path; unreadable when nothing decodes it.
Result prepareImage(const FeedbackPick& pick, const FeedbackFiles::Directory& into);

// fullImage for an opened picture.
QImage fullImage(const Picture& picture, int maxPixels);

} // namespace SkerrowUI::FeedbackMedia
