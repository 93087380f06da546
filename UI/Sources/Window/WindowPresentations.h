#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

class QWidget;

namespace corvia {

class PhotoStore;
class PhotoWindowBinding;

// A window's sheets and its delete confirmation. A sheet is up while the window state's `sheet`
// is set, identified by the sheet's id: a new id replaces the sheet shown, an equal one keeps it,
// and closing the sheet clears `sheet`. The confirmation is up while `deleting` is set; "Delete"
// deletes those photos, and closing it any other way deletes nothing. Owned by the window root.
class WindowPresentations final : public QObject {
    Q_OBJECT
public:
    static QString deleteMessage()
    {
        return QStringLiteral("Your original photos in the Pictures folder or Files are not affected.");
    }
    // Plain text, never translated: one photo (or none) reads in the singular.
    static QString deleteTitle(qsizetype count);

    WindowPresentations(PhotoStore& store, PhotoWindowBinding& window, QWidget* root);

    // The sheet while one is up, with the id it was made for.
    QDialog* sheet() const { return m_sheet; }
    const QString& sheetId() const { return m_sheetId; }
    QMessageBox* deleteConfirmation() const { return m_confirmation; }

private:
    void windowChanged();
    void presentSheet();
    void presentConfirmation();
    QDialog* makeSheet();
    void dismissSheet();

    QPointer<PhotoStore> m_store;
    QPointer<PhotoWindowBinding> m_window;
    QPointer<QWidget> m_root;
    QPointer<QDialog> m_sheet;
    QString m_sheetId;
    QPointer<QMessageBox> m_confirmation;
    QSet<QUuid> m_confirming;
};

} // namespace corvia
