/*
 * current() returns the feedback last passed to install(), or a function-static silent instance
 * while none is installed.
 */
#include "SensoryFeedback.h"

namespace InterfaceComponents {

namespace {

SensoryFeedback* installed = nullptr;

} // namespace

SensoryFeedback& SensoryFeedback::current()
{
    static SensoryFeedback silent;
    return installed ? *installed : silent;
}

void SensoryFeedback::install(SensoryFeedback* feedback)
{
    installed = feedback;
}

} // namespace InterfaceComponents
