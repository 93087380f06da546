/*
 * Stores and applies the user's diagnostics consent, and starts the shared service at most once
 * per process. A launch returns any running instance; otherwise the information table and
 * environment yield a configuration, launchConsent picks the starting consent, and Skerrow::launch
 * builds the service with the given services. An empty table or a refused configuration returns
 * none.
 */
#include "Skerrow.h"
#include "SkerrowConfiguration.h"
#include "SkerrowConsentNotifier.h"

namespace SkerrowKit::SkerrowApp {

void setConsent(bool consent, Platform::UserDefaults& defaults)
{
    // Stored first, so the choice holds for later launches even when no service is running now.
    defaults.setValue(consentDefaultsKey, consent);
    if (const std::shared_ptr<Skerrow> running = Skerrow::shared()) {
        running->front()->changeConsent(consent, running->channel().get());
        // Only withdrawal reaches the courier; granting consent makes no courier call.
        if (!consent)
            running->courier()->sharingWithdrawn();
    }
    // Last, so that a listener asking the running service already reads the new choice.
    Q_EMIT ConsentNotifier::instance().consentStored(consent);
}

std::shared_ptr<Skerrow> launch(const QString& appID, const QSet<QString>& operations, SkerrowDistribution distribution,
    std::optional<bool> consent, const Platform::UserDefaults& defaults, bool isFixture, const QVariantMap& info,
    const QProcessEnvironment& environment, SkerrowServices services)
{
    // Every argument, consent included, is ignored here; setConsent is the way to change a running
    // service.
    if (std::shared_ptr<Skerrow> running = Skerrow::shared())
        return running;
    if (info.isEmpty())
        return nullptr;
    const bool testProcess
        = isFixture || SkerrowNetworkPolicy::isTestProcess(environment, SkerrowNetworkPolicy::TestFramework::absent);
    const std::optional<SkerrowConfiguration> configuration = SkerrowApp::configuration(
        appID, operations, distribution, info, environment, testProcess, SkerrowConfiguration::defaultDirectory());
    if (!configuration)
        return nullptr;
    const bool chosen = launchConsent(*configuration, environment, consent, defaults);
    return Skerrow::launch(*configuration, chosen, std::move(services));
}

std::shared_ptr<Skerrow> launch(const QString& appID, const QSet<QString>& operations, SkerrowDistribution distribution,
    std::optional<bool> consent, const Platform::UserDefaults& defaults, bool isFixture)
{
    return launch(appID, operations, distribution, consent, defaults, isFixture, buildInformation(),
        QProcessEnvironment::systemEnvironment(), {});
}

} // namespace SkerrowKit::SkerrowApp
