#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

class QWidget;

namespace corvia {

class PhotoStore;

// The store's error and notice alerts for one window. Each is a window-modal message box shown
// while its store property is set, following the property's text; closing it in any way clears
// the property, which closes the same alert in every other window. Owned by the window root.
class LibraryAlerts final : public QObject {
    Q_OBJECT
public:
    static QString errorTitle() { return QStringLiteral("Couldn\u2019t finish"); }
    static QString noticeTitle() { return QStringLiteral("Corvia"); }

    LibraryAlerts(PhotoStore& store, QWidget* root);

    // The alert while it is up, else null.
    QMessageBox* errorAlert() const { return m_error; }
    QMessageBox* noticeAlert() const { return m_notice; }

private:
    enum class Kind { error, notice };
    void follow(Kind kind);

    QPointer<PhotoStore> m_store;
    QPointer<QWidget> m_root;
    QPointer<QMessageBox> m_error;
    QPointer<QMessageBox> m_notice;
};

} // namespace corvia
