#pragma once

#include "CorviaApp.h"
#include "ShellFixtures.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace corvia::testing {

// A fixture bridge that counts its starts and loads nothing.
class CountingFixtureBridge final : public ShellFixtureBridge {
public:
    QCoro::Task<> start() override;
    int starts = 0;
};

// Start-up over test doubles, with every step writing its name (and what it was given) into
// `calls`: the store gets the in-memory storage and processor, scripted permissions that grant
// Documents access, the in-memory saver and a recording sink.
struct RecordedStartup {
    explicit RecordedStartup(const QString& dataFolder);

    StartupSteps steps;
    QStringList calls;
    std::shared_ptr<CountingFixtureBridge> bridge = std::make_shared<CountingFixtureBridge>();
    // What the steps were given.
    std::optional<StartupEnvironment> storageEnvironment;
    QString permissionsFolder;
    std::shared_ptr<QObject> account = std::make_shared<QObject>();
    QObject* refreshedAccount = nullptr;
    std::shared_ptr<PhotoImageProcessing> liveProcessor;
    std::shared_ptr<PhotoImageProcessing> wrappedProcessor;
    std::shared_ptr<PhotoImageProcessing> fixtureProcessorGiven;
};

// An environment from name-value pairs.
QProcessEnvironment environmentOf(const std::map<QString, QString>& values);

} // namespace corvia::testing
