#pragma once

#include "PermissionNotice.h"

#include <QPointer>
#include <QWidget>

namespace corvia {

class PhotoStore;

// Where the library lives and why Documents access is needed, under the empty library's
// heading: a notice while access has not been asked for, a warning once it was refused (or needs
// a relaunch), and nothing while the library is open, access is granted or not read yet. It
// follows the store's access and ready state.
class DocumentsAccessNote : public QWidget {
    Q_OBJECT
public:
    enum class Kind { none, notDetermined, refused };

    static QString notDeterminedText();
    static QString refusedText();

    explicit DocumentsAccessNote(PhotoStore& store, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // The notice shown now; null while the kind is none.
    InterfaceComponents::PermissionNotice* notice() const { return m_notice; }

private:
    void refresh();

    PhotoStore& m_store;
    Kind m_kind = Kind::none;
    QPointer<InterfaceComponents::PermissionNotice> m_notice;
};

} // namespace corvia
