#pragma once

#include <QMessageBox>
#include <QString>
#include <QUrl>

class QPushButton;

namespace corvia {

// What the application says when a link it handed to the desktop found no program to take it:
// no e-mail program for "Email Corvia Team…" and the settings' contact button, no file manager
// for a folder, no browser for a web link. It says so and offers what is left: "Copy Address"
// (a mailto: link's address), "Copy Path" (a folder's path) or "Copy Link" puts it on the
// clipboard. Window-modal over the window it is given.
class LinkHandoffAlert final : public QMessageBox {
    Q_OBJECT
public:
    LinkHandoffAlert(const QUrl& link, QWidget* window);

    // Hands `link` to the desktop's program for it; when none takes it, shows the alert over
    // `window` (on its own when the window has gone meanwhile). `program` stands in for
    // xdg-open in tests.
    static void handOff(const QUrl& link, QWidget* window, const QString& program = {});

    // What Copy puts on the clipboard: the address of a mailto: link, the path of a local file,
    // else the link.
    static QString copiedText(const QUrl& link);

    QPushButton* copyButton() const { return m_copy; }

private:
    QPushButton* m_copy;
};

} // namespace corvia
