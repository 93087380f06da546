#pragma once

#include "PhotoImport.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace AXFixtureBridge {
class LoopbackHTTPServer;
}

namespace PermissionKit {
class FixturePermissions;
}

namespace corvia {

class FixturePhotoProcessor;
class PhotoStore;

// The application's side of interface tests: in test mode it opens the loopback server on the
// port the test process chose, opens the library (and fills an empty one with sample content
// when asked), and answers the test process: the store's state, asset and export files, the
// fixture processor's controls, copying a photo and adding a background picture or logo. Every
// change goes through the store's operations; the bridge never writes the library itself.
//
// It lives on the GUI thread. Requests are handled on the server's threads, which come to the
// GUI thread only to read the store or start an operation; the GUI thread never waits for the
// server. A request that reaches the GUI thread after the bridge is gone is answered as
// unavailable (or, for /copy and /background, as done with nothing changed).
class CorviaFixtureBridge final : public QObject {
    Q_OBJECT

public:
    // The sample photos to fill an empty library with.
    using SampleLoader = std::function<QFuture<QList<PhotoImport>>()>;

    // `root` is the library folder; `permissions` the test permissions when the application
    // uses them; `samples` reads the application's sample photos. The store must outlive the
    // bridge. Starts nothing.
    CorviaFixtureBridge(PhotoStore& store, QString root, QProcessEnvironment environment,
        std::shared_ptr<FixturePhotoProcessor> processor,
        std::shared_ptr<PermissionKit::FixturePermissions> permissions, SampleLoader samples,
        QObject* parent = nullptr);
    ~CorviaFixtureBridge() override;

    // The port text of TREVIK_AX_FIXTURE_PORT read strictly: an optional "+" or "-", then
    // decimal digits only, 0 to 65535, a "-" only before 0. None for anything else.
    static std::optional<quint16> port(const QString& text);

    // Opens the server, registers the routes, loads the library and seeds it. Without a usable
    // port it does nothing at all (the library stays unloaded); a server that cannot be made
    // puts its error into the store's errorMessage. Does nothing once a server exists.
    QCoro::Task<> start();

    // The start sequence finished with the library open, or with Documents access settled as
    // not granted.
    bool isSeeded() const { return m_seeded; }
    bool hasServer() const { return m_server != nullptr; }
    // The port the server listens on; only once start() has made a server.
    QFuture<quint16> ready() const;

private:
    // What the routes read on the GUI thread.
    struct Snapshot;
    Snapshot snapshot() const;

    void registerRoutes();

    PhotoStore& m_store;
    QString m_root;
    QProcessEnvironment m_environment;
    std::shared_ptr<FixturePhotoProcessor> m_processor;
    std::shared_ptr<PermissionKit::FixturePermissions> m_permissions;
    SampleLoader m_samples;
    std::unique_ptr<AXFixtureBridge::LoopbackHTTPServer> m_server;
    bool m_seeded = false;
};

} // namespace corvia
