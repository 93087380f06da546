#pragma once

#include <exception>
#include <stop_token>

namespace Platform {

// Thrown where cancellable work notices that its stop token was triggered. It is never shown
// to the user: operations turn it into their own cancellation outcome.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

// Throws CancellationError when the token asks to stop. A token without a stop source never
// stops, so work started without cancellation support runs to the end.
void checkCancellation(const std::stop_token& token);

// True when the exception pointer holds a CancellationError.
bool isCancellation(const std::exception_ptr& error);

} // namespace Platform
