/*
 * Implements the cancellation helpers: a stop-token check that throws CancellationError, and a
 * test that rethrows an exception pointer to identify it.
 */
#include "Cancellation.h"

namespace Platform {

void checkCancellation(const std::stop_token& token)
{
    if (token.stop_requested())
        throw CancellationError();
}

bool isCancellation(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace Platform
