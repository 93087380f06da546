/*
 * Builds the sign-in view for the host's account object; without one, an empty widget still gives
 * the caller something to place.
 */
#include "HalcyraSignInScreen.h"

#include "HalcyraEnvironment.h"
#include "HalcyraSignInView.h"

namespace HalcyraUI {

QWidget* makeSignInScreen(QWidget* parent)
{
    HalcyraKit::Halcyra* halcyra = HalcyraEnvironment::halcyra(parent);
    if (!halcyra)
        return new QWidget(parent);
    return new HalcyraSignInView(*halcyra, HalcyraSignInPrompt::account(), parent);
}

} // namespace HalcyraUI
