#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace corvia {

// One "open files" request to the desktop portal's file chooser, which shows the desktop's own
// dialog (and, for a sandboxed application, grants access to what the user picks). The answer
// arrives as the portal's Response signal on a request object whose path we know in advance,
// so we listen before calling and no answer is missed.
class FileChooserPortal final : public QObject {
    Q_OBJECT

public:
    // One of the portal's file filters: a name and its patterns, each (0, glob) or (1, MIME
    // type); "(sa(us))" on the bus.
    struct Filter {
        QString name;
        QList<QPair<uint, QString>> patterns;
        bool operator==(const Filter&) const = default;
    };

    struct Options {
        QString title;
        bool multiple = false;
        // The folder the dialog opens in.
        QString folder;
        // One filter offering these MIME types ("image/*" allowed) under `filterName`.
        QString filterName;
        QStringList mimeTypes;
        // The window the dialog belongs to, in the portal's form ("x11:<id>"), or empty.
        QString parentWindow;
    };

    explicit FileChooserPortal(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Whether a portal is running on the bus or can be started by it.
    static bool isAvailable(const QDBusConnection& bus = QDBusConnection::sessionBus());

    // Starts the request. Exactly one of the signals follows.
    void open(const Options& options);

signals:
    // The local paths of the chosen files, in the portal's order; empty when the user
    // cancelled. Anything that is not a local file is left out.
    void chosen(const QStringList& paths);
    // The portal refused the call or is not there; the caller shows a dialog of its own.
    void unavailable();

private slots:
    void response(uint code, const QVariantMap& results);

private:
    void stopListening();

    QDBusConnection m_bus;
    QString m_requestPath;
};

QDBusArgument& operator<<(QDBusArgument& argument, const FileChooserPortal::Filter& filter);
const QDBusArgument& operator>>(const QDBusArgument& argument, FileChooserPortal::Filter& filter);

} // namespace corvia

Q_DECLARE_METATYPE(corvia::FileChooserPortal::Filter)
