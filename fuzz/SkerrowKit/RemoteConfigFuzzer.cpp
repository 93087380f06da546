// Decodes arbitrary bytes as the GetConfig answer and reads it as remote configuration. The
// first byte gives the length of an application version taken from the bytes after it, which
// is held against the configuration's minimum version.
#include "IngestMessages.h"
#include "QuietProtobuf.h"
#include "RemoteConfig.h"

#include <cstdint>
#include <cstdlib>

using namespace SkerrowKit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t versionLength = std::min<size_t>(data[0], size - 1);
    const QString version = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(versionLength));
    const QByteArrayView bytes(
        reinterpret_cast<const char*>(data + 1 + versionLength), qsizetype(size - 1 - versionLength));

    skerrow::v1::GetConfigResponse response;
    try {
        decodeMessageInto(bytes, response);
    } catch (const MessageDecodingError&) {
        return 0;
    }
    const RemoteConfig config(response, std::nullopt);
    if (config.ttlSeconds <= 0 || config.hangThresholdMs <= 0 || config.hangSampleMs <= 0)
        std::abort();
    const bool off = config.killSwitchApplies(version);
    if (config.disabled && !off)
        std::abort();
    // Version order is an order: reflexive and antisymmetric.
    const QString& minimum = config.minSupportedVersion;
    if (RemoteConfig::compare(version, version) != 0 || RemoteConfig::compare(minimum, minimum) != 0)
        std::abort();
    if (RemoteConfig::compare(version, minimum) != (0 <=> RemoteConfig::compare(minimum, version)))
        std::abort();
    return 0;
}
