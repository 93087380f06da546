#include "ShellFixtures.h"

#include "CorviaFixtureBridge.h"
#include "FixturePhotoProcessor.h"
#include "SamplePhotos.h"

namespace corvia {

namespace {

// The fixture bridge behind the launch task's view of it.
class FixtureBridgeLaunch final : public ShellFixtureBridge {
public:
    explicit FixtureBridgeLaunch(std::unique_ptr<CorviaFixtureBridge> bridge)
        : m_bridge(std::move(bridge))
    {
    }

    QCoro::Task<> start() override { return m_bridge->start(); }

private:
    std::unique_ptr<CorviaFixtureBridge> m_bridge;
};

} // namespace

std::shared_ptr<PhotoImageProcessing> fixtureProcessor(std::shared_ptr<PhotoImageProcessing> live)
{
    return std::make_shared<FixturePhotoProcessor>(std::move(live));
}

std::shared_ptr<ShellFixtureBridge> makeFixtureBridge(PhotoStore& store, const QString& root,
    const QProcessEnvironment& environment, std::shared_ptr<PhotoImageProcessing> processor,
    std::shared_ptr<PermissionKit::FixturePermissions> permissions)
{
    // The bridge steers only the processor fixtureProcessor made; without it the launch task
    // loads the store itself.
    auto fixture = std::dynamic_pointer_cast<FixturePhotoProcessor>(std::move(processor));
    if (!fixture)
        return nullptr;
    return std::make_shared<FixtureBridgeLaunch>(std::make_unique<CorviaFixtureBridge>(store, root, environment,
        std::move(fixture), std::move(permissions), [] { return SamplePhotos::shared().load(); }));
}

} // namespace corvia
