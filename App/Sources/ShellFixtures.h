#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace PermissionKit {
class FixturePermissions;
}

namespace corvia {

class PhotoImageProcessing;
class PhotoStore;

// The interface-test fixture bridge as the launch task sees it.
class ShellFixtureBridge {
public:
    virtual ~ShellFixtureBridge() = default;
    // The first call starts the loopback fixture server, loads the store and seeds the fixture
    // library; later calls do nothing.
    virtual QCoro::Task<> start() = 0;
};

// In interface-test mode the store's processor: the live one wrapped so that tests can steer it.
std::shared_ptr<PhotoImageProcessing> fixtureProcessor(std::shared_ptr<PhotoImageProcessing> live);

// The fixture bridge over the store, with the library folder as root, the environment, the
// processor `fixtureProcessor` gave and the scripted permissions when there are any. Null for any
// other processor; the launch task then loads the store itself.
std::shared_ptr<ShellFixtureBridge> makeFixtureBridge(PhotoStore& store, const QString& root,
    const QProcessEnvironment& environment, std::shared_ptr<PhotoImageProcessing> processor,
    std::shared_ptr<PermissionKit::FixturePermissions> permissions);

} // namespace corvia
