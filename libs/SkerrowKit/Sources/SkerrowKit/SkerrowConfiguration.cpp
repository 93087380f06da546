/*
 * Builds the diagnostics configuration from the build's information table and the process
 * environment, or refuses with none. It checks the app ID, bundle identifier and channel, and
 * takes write keys from the table or derives them. A normal run then gets the production hosts and
 * a per-app folder under the support directory, with key and environment from a store resolver or
 * fixed by the channel. A test run must name a loopback URL and a run UUID, and gets a placeholder
 * key, a private temporary folder and short timings. The consent helpers used at launch live here
 * too.
 */
#include "SkerrowConfiguration.h"

#include "PrivateTemporaryFolder.h"
#include "SkerrowAppKeys.h"
#include "SkerrowDeployment.h"
#include "StoreEnvironmentResolver.h"
#include "UuidText.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace SkerrowKit {

namespace {

using Environment = SkerrowAppKeys::Environment;

QUrl urlOf(std::string_view text)
{
    // The explicit length matters because a string_view need not end in a null byte.
    return QUrl(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

bool isPlainLowercase(const QString& appID)
{
    // Works on UTF-8 bytes, so any non-ASCII letter fails: "notes" passes, while "Notes",
    // "my_app", "app2" and the empty ID are refused.
    const QByteArray bytes = appID.toUtf8();
    if (bytes.isEmpty())
        return false;
    for (const char byte : bytes)
        if (byte < 'a' || byte > 'z')
            return false;
    return true;
}

QString textOr(const QVariantMap& info, const QString& key, const QString& fallback)
{
    const QVariant value = info.value(key);
    // Only a value that is already a string counts; a missing key or a number yields the fallback.
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

// A test run never carries a real key: the placeholder has a derived key's form with fixed
// digits.
QString placeholderKey(const QString& appID)
{
    // For "notes" this gives "sw_notes_dev_0123456789abcdef".
    return QStringLiteral("sw_") + appID + QStringLiteral("_dev_0123456789abcdef");
}

} // namespace

const std::map<QString, QSet<QString>>& SkerrowConfiguration::commonProperties()
{
    // Names allowed by defaultAllowedEventNames but absent here, such as app.install or
    // ui.frame_drops, may carry no attributes at all.
    static const std::map<QString, QSet<QString>> table {
        { "app.apple_ads_attribution", { "token" } },
        { "app.exit_metrics",
            { "fg_normal", "fg_memory_limit", "fg_bad_access", "fg_abnormal", "fg_illegal_instruction", "fg_watchdog",
                "bg_normal", "bg_memory_limit", "bg_memory_pressure", "bg_bad_access", "bg_abnormal",
                "bg_illegal_instruction", "bg_watchdog", "bg_cpu_limit", "bg_task_timeout", "bg_suspended_locked" } },
        { "app.launch", { "kind", "duration_ms" } },
        { "app.ready", { "duration_ms" } },
        { "workflow.started", { "operation", "operation_id", "attempt" } },
        { "workflow.finished",
            { "operation", "operation_id", "attempt", "outcome", "duration_ms", "recovered", "error_report_id" } },
        { "app.session_end", { "duration_ms", "event_count" } },
        { "app.telemetry_dropped", { "count", "reason" } },
        { "feedback.prompt_shown", { "source" } },
        { "feedback.submitted", { "source", "feedback_id" } },
        { "screen.view", { "screen", "previous" } },
        { "ui.memory_warning", { "footprint_bytes", "available_bytes" } },
        { "ui.hang", { "duration_ms" } },
    };
    return table;
}

const QSet<QString>& SkerrowConfiguration::defaultAllowedEventNames()
{
    // Every name with an entry in commonProperties is also in this set.
    static const QSet<QString> names { "app.apple_ads_attribution", "app.install", "app.launch", "app.session_start",
        "app.session_end", "app.background", "app.update", "app.telemetry_dropped", "app.exit_metrics", "screen.view",
        "ui.hang", "ui.frame_drops", "ui.memory_warning", "app.ready", "workflow.started", "workflow.finished",
        "feedback.prompt_shown", "feedback.submitted", "feedback.shake_disabled" };
    return names;
}

QString SkerrowConfiguration::defaultDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // QStandardPaths returns an empty string when it finds no writable data location.
    if (base.isEmpty())
        base = QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("Skerrow"));
}

namespace SkerrowApp {

QVariantMap informationTable(std::string_view identifier, std::string_view version, std::string_view buildNumber,
    std::string_view channel, const Platform::BuildInformation::DiagnosticsWriteKeys& writeKeys)
{
    const auto text = [](std::string_view value) { return QString::fromUtf8(value.data(), qsizetype(value.size())); };
    QVariantMap info { { QStringLiteral("CFBundleShortVersionString"), text(version) },
        { QStringLiteral("CFBundleVersion"), text(buildNumber) },
        { QStringLiteral("SkerrowBuildChannel"), text(channel) } };
    if (!identifier.empty())
        info.insert(QStringLiteral("CFBundleIdentifier"), text(identifier));
    // Each empty key is dropped on its own, so giving only a prod key yields a one-entry table
    // rather than none.
    if (!writeKeys.dev.empty() || !writeKeys.preview.empty() || !writeKeys.prod.empty()) {
        QVariantMap keys;
        const std::pair<Environment, std::string_view> given[] {
            { Environment::dev, writeKeys.dev },
            { Environment::preview, writeKeys.preview },
            { Environment::prod, writeKeys.prod },
        };
        for (const auto& [environment, key] : given)
            if (!key.empty())
                keys.insert(Platform::toString(environment), text(key));
        info.insert(QStringLiteral("SkerrowWriteKeys"), keys);
    }
    return info;
}

QVariantMap buildInformation()
{
    namespace Build = Platform::BuildInformation;
    return informationTable(Build::applicationIdentifier, Build::version, Build::buildNumber, Build::diagnosticsChannel,
        Build::diagnosticsWriteKeys);
}

std::optional<SkerrowConfiguration> configuration(const QString& appID, const QSet<QString>& operations,
    SkerrowDistribution distribution, const QProcessEnvironment& environment, bool isFixture,
    const QString& supportDirectory)
{
    return configuration(appID, operations, distribution, buildInformation(), environment, isFixture, supportDirectory);
}

std::optional<SkerrowConfiguration> configuration(const QString& appID, const QSet<QString>& operations,
    SkerrowDistribution distribution, const QVariantMap& info, const QProcessEnvironment& environment, bool isFixture,
    const QString& supportDirectory)
{
    if (!isPlainLowercase(appID) || info.isEmpty())
        return std::nullopt;
    const QVariant bundleID = info.value(QStringLiteral("CFBundleIdentifier"));
    // The identifier is required even when the table carries write keys; a missing one is an
    // invalid QVariant and refuses.
    if (bundleID.typeId() != QMetaType::QString)
        return std::nullopt;
    const std::optional<SkerrowAppKeys::Channel> channel = SkerrowAppKeys::channelOf(info);
    if (!channel)
        return std::nullopt;
    std::optional<SkerrowAppKeys> keys;
    // Presence alone picks the route, so an empty or partial key table goes to fromInfo and is
    // never replaced by derived keys.
    if (info.contains(QStringLiteral("SkerrowWriteKeys")))
        keys = SkerrowAppKeys::fromInfo(info);
    else
        keys = SkerrowAppKeys::derived(appID, bundleID.toString(), *channel);
    if (!keys)
        return std::nullopt;

    SkerrowConfiguration result;
    // The production advertising address by default; a test run replaces it below.
    result.advertisingHost = urlOf(Deployment::advertisingHost);
    result.appID = appID;
    result.policy.distribution = distribution;
    result.appVersion = textOr(info, QStringLiteral("CFBundleShortVersionString"), QStringLiteral("0"));
    result.build = textOr(info, QStringLiteral("CFBundleVersion"), QStringLiteral("0"));
    result.allowedEventNames = SkerrowConfiguration::defaultAllowedEventNames();
    result.allowedOperationNames = operations;
    result.allowedProperties = SkerrowConfiguration::commonProperties();
    // applicationDirPath needs an application object, so the path stays empty before one exists.
    result.bundlePath = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();

    const QString testURL = QStringLiteral("SKERROW_TEST_URL");
    // Setting SKERROW_TEST_URL is enough to make any process a test run, and then an invalid or
    // non-loopback URL turns diagnostics off.
    const bool testRun = isFixture
        || SkerrowNetworkPolicy::isTestProcess(environment, SkerrowNetworkPolicy::TestFramework::absent)
        || environment.contains(testURL);
    if (!testRun) {
        // Only the production channel maps to prod; any other channel is treated as dev.
        const Environment fallback
            = *channel == SkerrowAppKeys::Channel::production ? Environment::prod : Environment::dev;
        if (distribution == SkerrowDistribution::appStore) {
            // Both functions share one resolver, so the key and the environment name come from the
            // same object, asked each time the transport calls; other distributions fix both now.
            auto resolver = std::make_shared<StoreEnvironmentResolver>(*keys);
            result.writeKey = [resolver] { return resolver->writeKey(); };
            result.environment = [resolver] { return Platform::toString(resolver->environment()); };
        } else {
            const QString key = keys->key(fallback);
            result.writeKey = [key] { return key; };
            result.environment = [name = Platform::toString(fallback)] { return name; };
        }
        result.host = SkerrowAppKeys::host();
        // With the default directory and app ID "notes" this is ".../Skerrow/notes".
        result.directory = QDir(supportDirectory).filePath(appID);
        return result;
    }

    // StrictMode makes a malformed address invalid rather than tolerantly corrected.
    const QUrl host(environment.value(testURL), QUrl::StrictMode);
    // The variable is still checked because a fixture or test process starts a test run without
    // it, and that run is refused.
    if (!environment.contains(testURL) || !host.isValid() || !SkerrowNetworkPolicy::permitsLoopback(host))
        return std::nullopt;
    const QString runID = environment.value(QStringLiteral("SKERROW_TEST_RUN_ID"));
    // Only the standard hyphenated form names a run; braces would end up in a folder name.
    if (runID.size() != 36 || !Platform::uuidFromText(runID))
        return std::nullopt;
    result.writeKey = [key = placeholderKey(appID)] { return key; };
    result.host = host;
    // Both addresses on the loopback service: a loopback-only transport blocks every call when
    // either address leaves this machine, so the production advertising address would keep a
    // test run from ever reaching the service it was given.
    result.advertisingHost = host;
    try {
        // For run ID R and app "notes" this is "<private temp>/SkerrowTests/R/notes", one folder
        // per run and app.
        result.directory = QDir(Platform::privateTemporaryFolder())
                               .filePath(QStringLiteral("SkerrowTests/") + runID + QLatin1Char('/') + appID);
    } catch (const Platform::TemporaryFolderError&) {
        // Without a private place for its files a test run has no diagnostics, like any other
        // refusal here.
        return std::nullopt;
    }
    // Only the exact text "1" installs crash handlers in a test run; unset or any other value
    // leaves them off.
    result.installCrashHandlers = environment.value(QStringLiteral("SKERROW_TEST_CRASH_HANDLERS")) == u"1";
    result.subscribeMetricKit = false;
    // This setting is what launchConsent later reads to recognise a test run.
    result.networkPolicy = SkerrowNetworkPolicy::loopbackOnly;
    // Test runs flush every second and give requests 2 s and feedback 10 s, against the defaults
    // of 10 s, 15 s and 120 s.
    result.flushInterval = std::chrono::seconds(1);
    result.requestTimeout = std::chrono::seconds(2);
    result.feedbackTimeout = std::chrono::seconds(10);
    return result;
}

bool launchConsent(const SkerrowConfiguration& configuration, const QProcessEnvironment& environment,
    std::optional<bool> explicitConsent, const Platform::UserDefaults& defaults)
{
    // A configuration under loopbackOnly, which only the test branch above sets, ignores both the
    // explicit and the saved choice.
    if (configuration.networkPolicy == SkerrowNetworkPolicy::loopbackOnly)
        return environment.value(QStringLiteral("SKERROW_TEST_CONSENT")) == u"1";
    if (explicitConsent)
        return *explicitConsent;
    return savedConsent(defaults);
}

bool savedConsent(const Platform::UserDefaults& defaults)
{
    const QVariant stored = defaults.value(consentDefaultsKey);
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    // An integer 0, or the text "0", is not recognised here and also reads as consent.
    if (stored.typeId() == QMetaType::QString && stored.toString() == u"false")
        return false;
    return true;
}

} // namespace SkerrowApp

} // namespace SkerrowKit
