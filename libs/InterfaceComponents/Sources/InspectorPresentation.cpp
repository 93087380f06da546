/*
 * Tracks the inspector's requested and presented states, holding back new requests while a change
 * settles until the column reports where it ended.
 */
#include "InspectorPresentation.h"

namespace InterfaceComponents {

void InspectorPresentation::requestChanged(bool value)
{
    requested = value;
    if (isSettling)
        return;
    isSettling = value != presented;
    presented = value;
}

InspectorPresentation::Report InspectorPresentation::columnReported(bool shown)
{
    // While settling, the latest request beats what the column shows, and the report says whether
    // they still differ.
    const bool target = isSettling ? requested : shown;
    requested = target;
    presented = shown;
    isSettling = false;
    return { target, target != shown };
}

void InspectorPresentation::reapplyWaitingRequest()
{
    if (isSettling || requested == presented)
        return;
    presented = requested;
    isSettling = true;
}

} // namespace InterfaceComponents
