/*
 * Talks to the desktop portal's file chooser over D-Bus for one request at a time. open() builds
 * the request path the portal will answer on, subscribes to its Response signal, then calls
 * OpenFile asynchronously; a failed call unsubscribes and emits unavailable(), and a Response
 * unsubscribes and emits chosen() with the local paths. m_requestPath is the shared state:
 * non-empty exactly while a response is awaited. The stream operators give Filter its bus form so
 * it can travel inside the options map.
 */
#include "FileChooserPortal.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#include <QUuid>

namespace corvia {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString fileChooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

constexpr uint mimeTypeKind = 1;

} // namespace

// Writes the structure name first, then the array of (kind, pattern) pairs, matching the
// "(sa(us))" signature.
QDBusArgument& operator<<(QDBusArgument& argument, const FileChooserPortal::Filter& filter)
{
    argument.beginStructure();
    argument << filter.name;
    argument.beginArray(qMetaTypeId<QPair<uint, QString>>());
    for (const auto& [kind, pattern] : filter.patterns) {
        argument.beginStructure();
        argument << kind << pattern;
        argument.endStructure();
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, FileChooserPortal::Filter& filter)
{
    argument.beginStructure();
    argument >> filter.name;
    argument.beginArray();
    // Clears any previous patterns, so reading into a reused Filter does not append to old ones.
    filter.patterns.clear();
    while (!argument.atEnd()) {
        uint kind = 0;
        QString pattern;
        argument.beginStructure();
        argument >> kind >> pattern;
        argument.endStructure();
        filter.patterns.append({ kind, pattern });
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

FileChooserPortal::FileChooserPortal(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
    // The static initialiser registers the bus types once per process, however many choosers are
    // made.
    static const bool registered = [] {
        qDBusRegisterMetaType<QPair<uint, QString>>();
        qDBusRegisterMetaType<Filter>();
        qDBusRegisterMetaType<QList<Filter>>();
        return true;
    }();
    Q_UNUSED(registered);
}

bool FileChooserPortal::isAvailable(const QDBusConnection& bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(portalService))
        return true;
    // A portal not yet running but activatable counts as available, since the bus starts it on the
    // first call.
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(portalService);
}

void FileChooserPortal::open(const Options& options)
{
    // A fresh token per request keeps its request path distinct from any earlier one on this
    // connection.
    const QString token = QStringLiteral("corvia") + QUuid::createUuid().toString(QUuid::Id128);
    // The unique name loses its leading colon and has dots replaced, so ":1.42" becomes "1_42" and
    // the path ends "/request/1_42/corvia" plus the token.
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    m_requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    m_bus.connect(portalService, m_requestPath, requestInterface, QStringLiteral("Response"), this,
        SLOT(response(uint, QVariantMap)));

    Filter filter { options.filterName, {} };
    for (const QString& type : options.mimeTypes)
        filter.patterns.append({ mimeTypeKind, type });
    QVariantMap arguments;
    arguments.insert(QStringLiteral("handle_token"), token);
    arguments.insert(QStringLiteral("modal"), true);
    arguments.insert(QStringLiteral("multiple"), options.multiple);
    // The single filter is both the only one offered and the one selected when the dialog opens.
    arguments.insert(QStringLiteral("filters"), QVariant::fromValue(QList<Filter> { filter }));
    arguments.insert(QStringLiteral("current_filter"), QVariant::fromValue(filter));
    if (!options.folder.isEmpty()) {
        // The portal takes the folder as a NUL-terminated byte string.
        QByteArray folder = options.folder.toUtf8();
        folder.append('\0');
        arguments.insert(QStringLiteral("current_folder"), folder);
    }

    QDBusMessage message
        = QDBusMessage::createMethodCall(portalService, portalPath, fileChooserInterface, QStringLiteral("OpenFile"));
    message.setArguments({ options.parentWindow, options.title, arguments });
    // The watcher belongs to this object and deletes itself after the reply is handled.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* pending) {
        pending->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *pending;
        // A successful reply's request path is not read; the answer is awaited on the path built
        // above.
        if (reply.isError()) {
            stopListening();
            emit unavailable();
        }
    });
}

void FileChooserPortal::response(uint code, const QVariantMap& results)
{
    // Unsubscribes before emitting, so a receiver that starts a new request through open() is not
    // disturbed.
    stopListening();
    QStringList paths;
    // 0: chosen; 1: the user cancelled; 2: the portal ended the interaction otherwise.
    if (code == 0) {
        for (const QString& uri : results.value(QStringLiteral("uris")).toStringList()) {
            const QUrl url(uri);
            // Portal answers are URIs; only those naming local files become paths, the rest are
            // dropped.
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
        }
    }
    emit chosen(paths);
}

void FileChooserPortal::stopListening()
{
    // Returns at once when no request is awaited, so repeated calls, from the error path or a
    // response, are harmless.
    if (m_requestPath.isEmpty())
        return;
    m_bus.disconnect(portalService, m_requestPath, requestInterface, QStringLiteral("Response"), this,
        SLOT(response(uint, QVariantMap)));
    m_requestPath.clear();
}

} // namespace corvia
