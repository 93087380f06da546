/*
 * Starts the account service and connects it to diagnostics. launchAccount uses a maker installed
 * by replaceAccountMaker when there is one, else the production launch; both paths pass
 * identifyToDiagnostics as the hook. The account is returned as a QObject, which
 * refreshAccountOnActivation casts back.
 */
#include "ShellAccount.h"

#include "Halcyra.h"
#include "HalcyraActivationRefresh.h"
#include "Skerrow.h"
#include "WidgetPasskeyPresenter.h"

namespace corvia {

namespace {

// Tells diagnostics which account is signed in; false while diagnostics is not running, so the
// account object offers the account again later.
bool identifyToDiagnostics(const std::optional<HalcyraKit::DiagnosticsAccount>& account)
{
    const std::shared_ptr<SkerrowKit::Skerrow> skerrow = SkerrowKit::Skerrow::shared();
    // No shared diagnostics instance means diagnostics is not running, so false asks to be offered
    // the account again.
    if (!skerrow)
        return false;
    std::optional<SkerrowKit::SkerrowAccount> identified;
    // With no account, identify receives nullopt, so diagnostics is told there is no account.
    if (account)
        identified = SkerrowKit::SkerrowAccount { account->id, account->isTest };
    skerrow->identify(identified, {});
    return true;
}

AccountMaker& replacedMaker()
{
    // An empty std::function until replaced; launchAccount tests it to pick the path.
    static AccountMaker maker;
    return maker;
}

} // namespace

void replaceAccountMaker(AccountMaker maker)
{
    replacedMaker() = std::move(maker);
}

std::shared_ptr<QObject> launchAccount(const QProcessEnvironment& environment)
{
    if (const AccountMaker& maker = replacedMaker()) {
        // The maker's unique_ptr becomes shared here, so the returned QObject owns the service.
        std::shared_ptr<HalcyraKit::Halcyra> halcyra = maker(environment);
        halcyra->setIdentify(HalcyraKit::Halcyra::identifyHook(identifyToDiagnostics));
        halcyra->start();
        return halcyra;
    }
    return HalcyraKit::Halcyra::launch(QStringLiteral("corvia"), std::nullopt, environment,
        std::make_shared<HalcyraKit::WidgetPasskeyPresenter>(), identifyToDiagnostics);
}

std::shared_ptr<QObject> refreshAccountOnActivation(const std::shared_ptr<QObject>& account)
{
    auto* halcyra = qobject_cast<HalcyraKit::Halcyra*>(account.get());
    // A null account or one that is not a Halcyra fails the cast, and no refresher is made.
    if (!halcyra)
        return nullptr;
    return std::make_shared<HalcyraUI::HalcyraActivationRefresh>(*halcyra);
}

} // namespace corvia
