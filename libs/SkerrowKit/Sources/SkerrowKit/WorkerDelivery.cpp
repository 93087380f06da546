#include "Worker.h"

// Delivery of batches, the remote configuration and identity records. Until sending is built,
// these keep their places in the worker's steps and do nothing: nothing leaves the journal,
// the defaults stay in force and identity records wait in the privacy outbox.

namespace SkerrowKit {

void Worker::drain(DrainReason)
{
}

void Worker::tick()
{
}

void Worker::scheduleTimer()
{
}

void Worker::cancelTimer()
{
}

void Worker::refreshConfigIfNeeded()
{
}

void Worker::applyKillSwitch()
{
}

void Worker::persistIdentity()
{
}

bool Worker::sendPendingIdentities()
{
    return true;
}

} // namespace SkerrowKit
