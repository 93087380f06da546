#include "ShellFixtures.h"

namespace corvia {

std::shared_ptr<PhotoImageProcessing> fixtureProcessor(std::shared_ptr<PhotoImageProcessing> live)
{
    return live;
}

std::shared_ptr<ShellFixtureBridge> makeFixtureBridge(PhotoStore&, const QString&, const QProcessEnvironment&,
    std::shared_ptr<PhotoImageProcessing>, std::shared_ptr<PermissionKit::FixturePermissions>)
{
    return nullptr;
}

} // namespace corvia
