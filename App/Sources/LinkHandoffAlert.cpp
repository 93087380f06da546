/*
 * Builds the warning shown when no desktop program took a link. Title, text and copy button depend
 * on the link's kind: a local file, a mailto: link, or anything else. handOff gives the link to
 * the platform and creates the alert only when the platform's callback reports that the link was
 * not taken; the alert then deletes itself on close.
 */
#include "LinkHandoffAlert.h"

#include "LinkHandoff.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>

namespace corvia {

namespace {

bool isMail(const QUrl& link)
{
    return link.scheme() == QLatin1String("mailto");
}

// The address as shown: a word joiner after each hyphen keeps it on one line.
QString unbroken(QString address)
{
    return address.replace(QLatin1Char('-'), QStringLiteral("-\u2060"));
}

} // namespace

LinkHandoffAlert::LinkHandoffAlert(const QUrl& link, QWidget* window)
    : QMessageBox(window)
    , m_copy(nullptr)
{
    setObjectName(QStringLiteral("corvia.handoff.alert"));
    setIcon(QMessageBox::Warning);
    setTextFormat(Qt::PlainText);
    // With no window there is nothing to be window-modal over, so the alert blocks the whole
    // application instead.
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Worked out once and used both in the informative text and by the copy button, so the alert
    // names what Copy puts on the clipboard.
    const QString copied = copiedText(link);
    if (link.isLocalFile()) {
        setWindowTitle(QStringLiteral("No File Manager"));
        setText(QStringLiteral("No file manager opened the folder."));
        setInformativeText(QStringLiteral("Open %1 in the file manager you use.").arg(copied));
        m_copy = addButton(QStringLiteral("Copy Path"), QMessageBox::ActionRole);
    } else if (isMail(link)) {
        setWindowTitle(QStringLiteral("No E-mail Program"));
        setText(QStringLiteral("No e-mail program opened."));
        setInformativeText(QStringLiteral("Write to %1 from the e-mail you use.").arg(unbroken(copied)));
        m_copy = addButton(QStringLiteral("Copy Address"), QMessageBox::ActionRole);
    } else {
        setWindowTitle(QStringLiteral("No Browser"));
        setText(QStringLiteral("No browser opened the link."));
        setInformativeText(QStringLiteral("Open %1 in a browser.").arg(copied));
        m_copy = addButton(QStringLiteral("Copy Link"), QMessageBox::ActionRole);
    }
    m_copy->setObjectName(QStringLiteral("corvia.handoff.copy"));
    QPushButton* ok = addButton(QMessageBox::Ok);
    ok->setObjectName(QStringLiteral("corvia.handoff.ok"));
    // Return copies, while Escape goes to OK below.
    setDefaultButton(m_copy);
    // Escape and closing the window dismiss the alert, as OK does.
    setEscapeButton(ok);
    // The button closes the alert, as every button of a message box does, after copying.
    connect(m_copy, &QPushButton::clicked, this, [copied] { QGuiApplication::clipboard()->setText(copied); });
    // The alert is created with new in handOff, so this frees it when it closes.
    setAttribute(Qt::WA_DeleteOnClose);
}

void LinkHandoffAlert::handOff(const QUrl& link, QWidget* window, const QString& program)
{
    Platform::handOffLink(
        link,
        [link, window = QPointer<QWidget>(window)](bool taken) {
            if (taken)
                return;
            // window() climbs to the top-level window, so the alert sits over the whole window and
            // not over a child widget.
            auto* alert = new LinkHandoffAlert(link, window ? window->window() : nullptr);
            // open() returns at once instead of running a nested loop as exec() would; the
            // qualified name calls the overload that takes no receiver.
            alert->QMessageBox::open();
        },
        program);
}

QString LinkHandoffAlert::copiedText(const QUrl& link)
{
    if (link.isLocalFile())
        return link.toLocalFile();
    if (isMail(link))
        return link.path();
    return link.toString(QUrl::FullyEncoded);
}

} // namespace corvia
