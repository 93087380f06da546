/*
 * Mirrors the store's error and notice properties as message boxes on one window. Each change
 * signal re-runs follow for its kind. follow closes the box when the text is gone, updates the
 * box's informative text when one is already up, or else builds and opens a new one. The
 * constructor calls follow for both kinds, so a message set before the window existed shows at
 * once.
 */
#include "LibraryAlerts.h"

#include "PhotoStore.h"

#include <QMessageBox>
#include <QPushButton>

namespace corvia {

LibraryAlerts::LibraryAlerts(PhotoStore& store, QWidget* root)
    : QObject(root)
    , m_store(&store)
    , m_root(root)
{
    connect(&store, &PhotoStore::errorMessageChanged, this, [this] { follow(Kind::error); });
    connect(&store, &PhotoStore::noticeChanged, this, [this] { follow(Kind::notice); });
    follow(Kind::error);
    follow(Kind::notice);
}

void LibraryAlerts::follow(Kind kind)
{
    if (!m_store || !m_root)
        return;
    const bool error = kind == Kind::error;
    const std::optional<QString> text = error ? m_store->errorMessage() : m_store->notice();
    // A reference to the member slot, so assigning box below sets m_error or m_notice itself.
    QPointer<QMessageBox>& box = error ? m_error : m_notice;
    if (!text) {
        if (box) {
            // The slot is emptied before close. The box's finished signal then finds a different
            // current box and leaves the store alone.
            QMessageBox* closing = box;
            box = nullptr;
            closing->close();
            closing->deleteLater();
        }
        return;
    }
    if (box) {
        box->setInformativeText(*text);
        return;
    }
    box = new QMessageBox(m_root);
    box->setObjectName(error ? QStringLiteral("corvia.error") : QStringLiteral("corvia.notice"));
    box->setIcon(error ? QMessageBox::Warning : QMessageBox::Information);
    box->setWindowTitle(error ? errorTitle() : noticeTitle());
    box->setText(error ? errorTitle() : noticeTitle());
    box->setInformativeText(*text);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(error ? QStringLiteral("corvia.error.dismiss") : QStringLiteral("corvia.notice.dismiss"));
    box->setEscapeButton(ok);
    box->setWindowModality(Qt::WindowModal);
    QMessageBox* shown = box;
    // Captures the box pointer itself, since the slot may hold another box, or null, by the time
    // finished fires.
    connect(shown, &QDialog::finished, this, [this, shown, error] {
        // A box closed because the property was cleared is no longer ours to answer for.
        QPointer<QMessageBox>& current = error ? m_error : m_notice;
        if (current != shown)
            return;
        current = nullptr;
        shown->deleteLater();
        if (m_store) {
            if (error)
                m_store->setErrorMessage(std::nullopt);
            else
                m_store->setNotice(std::nullopt);
        }
    });
    box->open();
}

} // namespace corvia
