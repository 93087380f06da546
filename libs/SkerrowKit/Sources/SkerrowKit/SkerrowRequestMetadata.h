#pragma once

#include "ConnectClient.h"
#include "SkerrowDistribution.h"

#include <QString>

namespace SkerrowKit {

// The fixed facts about the application that every ingest request carries as headers.
struct SkerrowRequestMetadata {
    QString app;
    QString version;
    QString build;
    SkerrowDistribution distribution = SkerrowDistribution::direct;

    // Each text must be 1 to 128 visible ASCII characters (bytes 33 to 126); anything else is
    // a programming error and stops the program, since the texts go into every request.
    SkerrowRequestMetadata(QString app, QString version, QString build, SkerrowDistribution distribution);

    static bool isValidText(const QString& text);

    // "x-skerrow-app", "x-skerrow-version", "x-skerrow-build" and "x-skerrow-distribution",
    // one value each.
    HeaderMap headers() const;

    bool operator==(const SkerrowRequestMetadata&) const = default;
};

} // namespace SkerrowKit
