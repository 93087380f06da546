#pragma once

#include "EditSnapshot.h"
#include "PhotoFileRenderer.h"
#include "PhotoReference.h"

#include <QList>
#include <QMimeData>
#include <QString>

namespace corvia {

// A library photo dragged out of the grid or copied. It captures the edit by value when it is
// made, so an edit saved after a drag or copy has started does not change what it produces.
struct PhotoItem {
    PhotoReference reference;
    // The photo's name, also the suggested file name.
    QString name;
    EditSnapshot edit;
    PhotoFileRenderer renderer;

    // The name a receiver should give the file: the photo's name unchanged. (The written file
    // itself carries the storage's file-name form of it.)
    const QString& suggestedFileName() const { return name; }

    // Renders and writes the file another application receives: always PNG at full canvas
    // size (PhotoFileRenderer::exportFile). Returns its path.
    QCoro::Task<QString> file() const { return renderer.exportFile(name, edit); }
    QString fileNow() const { return renderer.exportFileNow(name, edit); }
};

// What a drag of library photos carries. Within the program the photos travel by reference:
// the program's own type comes first, so a photo dropped on a template arrives as that photo.
// Other applications receive the photos as files (text/uri-list), each rendered and written
// only when the receiver asks for the list, and again on every request.
//
// Qt's drag data is one object rather than one item per photo, so the reference type holds one
// reference per line, in the order of the items; for a single photo it is exactly that
// photo's reference JSON.
class PhotoDragData final : public QMimeData {
    Q_OBJECT
public:
    explicit PhotoDragData(QList<PhotoItem> items);

    const QList<PhotoItem>& items() const { return m_items; }

    // The references a drag carries, in order; none when it carries none or any line is no
    // valid reference.
    static QList<PhotoReference> references(const QMimeData& data);

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

protected:
    // Runs when a receiver asks for a format, on the GUI thread. The file list is rendered
    // right here, blocking: Qt needs the answer before it returns. A failed render gives the
    // receiver no files.
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QList<PhotoItem> m_items;
};

} // namespace corvia
