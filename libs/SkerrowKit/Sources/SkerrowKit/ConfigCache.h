#pragma once

#include "RemoteConfig.h"

#include <QString>

namespace SkerrowKit {

// The remote configuration kept between launches ("config.json" in the service's folder).
struct ConfigCache {
    QString path;

    // The cached configuration; the defaults when there is none or it cannot be read.
    RemoteConfig load() const;
    // Deletes the file; failures are ignored.
    void clear() const;
};

} // namespace SkerrowKit
