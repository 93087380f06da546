/*
 * Returns the process-wide notifier, created on first use as a function-local static.
 */
#include "SkerrowConsentNotifier.h"

namespace SkerrowKit::SkerrowApp {

ConsentNotifier& ConsentNotifier::instance()
{
    static ConsentNotifier notifier;
    return notifier;
}

} // namespace SkerrowKit::SkerrowApp
