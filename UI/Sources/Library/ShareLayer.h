#pragma once

#include "SharedPhoto.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace corvia {

// Starts a program without waiting for it; false when it could not be started.
using ProgramStarter = std::function<bool(const QString& program, const QStringList& arguments)>;

// What "Share…" opens: the desktop has no shared sharing service, so this small layer offers the
// ways a Linux desktop passes files on. "Email" starts a new message of the user's e-mail program
// (xdg-email) with the files attached; "Copy" puts the files on the clipboard, where a newer
// copy by another program is never overwritten (PhotoPasteboard::copy). The files are rendered
// only once a way is chosen, on the transfer threads; the layer stays open meanwhile with its
// buttons disabled. A failure is shown in the layer itself: the store's message and notice are
// left alone. The layer closes itself once the files are handed over.
class ShareLayer final : public QDialog {
    Q_OBJECT
public:
    ShareLayer(QList<SharedPhoto> photos, QWidget* parent = nullptr, ProgramStarter start = {});
    // The same layer over files that exist already (an export's): they are handed over as they
    // are, nothing is rendered, and "Copy" puts their addresses on the clipboard.
    ShareLayer(const QStringList& files, QWidget* parent = nullptr, ProgramStarter start = {});

    static QString emailProgram() { return QStringLiteral("xdg-email"); }
    static QString startFailure() { return QStringLiteral("Your e-mail program could not be opened."); }

    const QList<SharedPhoto>& photos() const { return m_photos; }
    const QStringList& existingFiles() const { return m_files; }
    QPushButton* emailButton() const { return m_email; }
    QPushButton* copyButton() const { return m_copy; }
    // The failure shown, none while there is none.
    std::optional<QString> failure() const;
    bool isWorking() const { return m_working; }

    // What the buttons do; each returns at once.
    void sendByEmail();
    void copyToClipboard();

private:
    QCoro::Task<> email();
    QCoro::Task<> copy();
    // Renders every photo's file in order; a failure is thrown.
    QCoro::Task<QStringList> files() const;
    void build(const QStringList& names);
    void copyFiles();
    qsizetype count() const { return m_photos.size() + m_files.size(); }
    void setWorking(bool working);
    void fail(const QString& message);

    QList<SharedPhoto> m_photos;
    QStringList m_files;
    ProgramStarter m_start;
    QPushButton* m_email;
    QPushButton* m_copy;
    QLabel* m_failure;
    bool m_working = false;
};

} // namespace corvia
