#pragma once

#include "BuildInformation.h"
#include "CollectionPolicy.h"
#include "DeviceInfo.h"
#include "FeedbackUploader.h"
#include "SkerrowClock.h"
#include "SkerrowNetworkPolicy.h"
#include "SkerrowTransport.h"
#include "UserDefaults.h"

#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace SkerrowKit {

class Skerrow;
struct SkerrowServices;

// Everything the diagnostics service reads its endpoints, folders, limits, timings and
// switches from. Built once at launch and never changed.
struct SkerrowConfiguration {
    // Both functions are called by the transport from any thread. The write key must never be
    // logged.
    std::function<QString()> writeKey;
    QUrl host;
    QUrl advertisingHost;
    QString appID;
    CollectionPolicy policy;
    std::function<QString()> environment = [] { return QStringLiteral("dev"); };
    QString appVersion = QStringLiteral("0");
    QString build = QStringLiteral("0");
    // The service's private folder (not created here).
    QString directory;
    QSet<QString> allowedEventNames;
    QSet<QString> allowedOperationNames;
    std::map<QString, QSet<QString>> allowedProperties;
    int hangThresholdMs = 250;
    int hangSampleMs = 2000;
    std::chrono::seconds flushInterval { 10 };
    int batchSize = 100;
    std::int64_t journalCapBytes = 25165824;
    std::chrono::seconds journalMaxAge { 1209600 };
    std::chrono::seconds sessionTimeout { 1800 };
    std::chrono::seconds requestTimeout { 15 };
    std::chrono::seconds feedbackTimeout { 120 };
    bool installCrashHandlers = true;
    bool subscribeMetricKit = true;
    bool backgroundDeathIsReclaim = false;
    // None: the service builds its default transport.
    std::shared_ptr<SkerrowTransport> transport;
    std::int64_t feedbackChunkBytes = 8388608;
    SkerrowNetworkPolicy networkPolicy = SkerrowNetworkPolicy::automatic;
    // None: the service puts feedback attachments with its own uploader (URLSessionFeedbackUploader).
    std::shared_ptr<FeedbackUploader> feedbackUploader;
    std::shared_ptr<const SkerrowClock> clock = std::make_shared<SystemSkerrowClock>();
    // None: the service reads the current device.
    std::optional<DeviceInfo> device;
    QString bundlePath;

    // The attribute keys each event name may carry; a name not listed carries none.
    static const std::map<QString, QSet<QString>>& commonProperties();
    // The event names the service records unless the remote configuration narrows them.
    static const QSet<QString>& defaultAllowedEventNames();
    // "<XDG data folder>/Skerrow" (the temporary folder when there is none). Not created.
    static QString defaultDirectory();
};

namespace SkerrowApp {

// The user's choice to share diagnostics, as a Boolean in the user defaults.
inline const QString consentDefaultsKey = QStringLiteral("Skerrow.shareDiagnostics");

// The build's information table for the given settings: "CFBundleIdentifier" (left out when
// empty), "CFBundleShortVersionString", "CFBundleVersion", "SkerrowBuildChannel", and
// "SkerrowWriteKeys" ("dev", "preview", "prod") only when a key is given; a partial set is kept
// as given, so that `configuration` refuses it instead of deriving keys.
QVariantMap informationTable(std::string_view identifier, std::string_view version, std::string_view buildNumber,
    std::string_view channel, const Platform::BuildInformation::DiagnosticsWriteKeys& writeKeys);

// The information table of this build (BuildInformation.h).
QVariantMap buildInformation();

// The configuration for `info` (the build's information table) and `environment`, or none
// when anything needed is missing or malformed. Refusals are silent and leave diagnostics off.
// A test run (`isFixture`, a test process, or SKERROW_TEST_URL set) talks only to the loopback
// address it is given and keeps its files under the private temporary folder.
std::optional<SkerrowConfiguration> configuration(const QString& appID, const QSet<QString>& operations,
    SkerrowDistribution distribution, const QVariantMap& info, const QProcessEnvironment& environment, bool isFixture,
    const QString& supportDirectory);

// The same for this build's information table.
std::optional<SkerrowConfiguration> configuration(const QString& appID, const QSet<QString>& operations,
    SkerrowDistribution distribution, const QProcessEnvironment& environment, bool isFixture,
    const QString& supportDirectory);

// The consent the service starts with: in a test run SKERROW_TEST_CONSENT == "1" alone decides;
// otherwise `explicitConsent` when given, else the saved choice.
bool launchConsent(const SkerrowConfiguration& configuration, const QProcessEnvironment& environment,
    std::optional<bool> explicitConsent, const Platform::UserDefaults& defaults);

// The saved choice; true when nothing, or something other than a Boolean, is stored. The
// settings file keeps a Boolean as the text "true" or "false", so those two texts read as one.
bool savedConsent(const Platform::UserDefaults& defaults);
// Stores the choice and, when the service runs, changes its consent: a real change moves the
// consent generation on, turns crash capture on or off and tells the worker; withdrawing it
// also takes shared diagnostics out of stored feedback reports. Then ConsentNotifier announces it.
void setConsent(bool consent, Platform::UserDefaults& defaults);

// Launches the shared service once per process (GUI thread): the running instance when there is
// one, whatever the arguments; otherwise one built from `info` and `environment` with the
// consent `launchConsent` chooses. None, and diagnostics stay off, when no configuration can be
// built from them. Defined with the facade (Skerrow.h).
std::shared_ptr<Skerrow> launch(const QString& appID, const QSet<QString>& operations, SkerrowDistribution distribution,
    std::optional<bool> consent, const Platform::UserDefaults& defaults, bool isFixture, const QVariantMap& info,
    const QProcessEnvironment& environment, SkerrowServices services);
// The same with this build's information table and the process's environment.
std::shared_ptr<Skerrow> launch(const QString& appID, const QSet<QString>& operations, SkerrowDistribution distribution,
    std::optional<bool> consent, const Platform::UserDefaults& defaults, bool isFixture);

} // namespace SkerrowApp

} // namespace SkerrowKit
