#pragma once

#include "Halcyra.h"

#include <QTemporaryDir>

#include <memory>

namespace HalcyraUITesting {

// An account object of app `appID` that is never started: the account screens' chrome reads
// only its configuration.
struct IdleHalcyra {
    QTemporaryDir folder;
    std::unique_ptr<HalcyraKit::Halcyra> halcyra;

    explicit IdleHalcyra(const QString& appID)
    {
        HalcyraKit::HalcyraConfiguration configuration;
        configuration.appID = appID;
        halcyra = std::make_unique<HalcyraKit::Halcyra>(configuration, nullptr, nullptr, nullptr, nullptr, nullptr,
            Platform::UserDefaults(folder.filePath(QStringLiteral("defaults.ini"))));
    }
};

} // namespace HalcyraUITesting
