#include "FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace corvia {

namespace {

bool showItems(const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
    // A short wait: without a file manager on the bus the call fails fast, and the fallback
    // should not keep the user waiting.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

bool FileManagerReveal::reveal(const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    if (showItems(cleaned))
        return true;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(cleaned).absolutePath()));
}

QString FileManagerReveal::displayName(const QString& path)
{
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

} // namespace corvia
