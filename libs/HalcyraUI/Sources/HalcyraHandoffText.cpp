/*
 * Produces the translated strings of the handoff alerts, all under the "HalcyraHandoffText"
 * translation context. E-mail addresses pass through HalcyraText::wrappingAsWritten before they
 * are put into the text.
 */
#include "HalcyraHandoffText.h"

#include "HalcyraText.h"

#include <QCoreApplication>

namespace HalcyraUI::HalcyraHandoffText {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("HalcyraHandoffText", text);
}

} // namespace

QString title(const HalcyraKit::HalcyraHandoff& handoff)
{
    const QString email = HalcyraText::wrappingAsWritten(handoff.account.email);
    // The address goes in after translation, so translators see only the %1 placeholder and the
    // address itself is never translated.
    return handoff.switchesAccount() ? tr("Switch to %1?").arg(email) : tr("Sign in as %1?").arg(email);
}

QString acceptTitle(const HalcyraKit::HalcyraHandoff& handoff)
{
    return handoff.switchesAccount() ? tr("Switch") : tr("Sign In");
}

QString message(const HalcyraKit::HalcyraHandoff& handoff)
{
    // The message checks whether replacing is set, while the titles ask switchesAccount(); these
    // are two separate tests.
    if (!handoff.replacing) {
        return tr("Every Vexlo app on this computer will use this Halcyra account. Cancel if you didn\u2019t open this "
                  "link yourself.");
    }
    return tr("Every Vexlo app on this computer will switch from %1 to this Halcyra account. Cancel if you didn\u2019t "
              "open this link yourself.")
        .arg(HalcyraText::wrappingAsWritten(handoff.replacing->email));
}

QString errorTitle()
{
    return tr("The link didn\u2019t sign in");
}

QString declineTitle()
{
    return tr("Cancel");
}

QString errorButtonTitle()
{
    return tr("OK");
}

} // namespace HalcyraUI::HalcyraHandoffText
