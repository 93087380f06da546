#pragma once

#include "HalcyraError.h"
#include "SecurityKeyAuthenticator.h"

#include "Cancellation.h"

#include <QList>

#include <QCoro/QCoroTask>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>

namespace HalcyraKit {

// A security key that answers what the test scripted, or waits until it is cancelled.
class ScriptedSecurityKey : public SecurityKeyAuthenticator {
public:
    std::optional<SecurityKeyAnswer> answer;
    std::exception_ptr failure;
    QList<SecurityKeyRequest> requests;

    SecurityKeyAnswer perform(const SecurityKeyRequest& request, std::stop_token cancel) override
    {
        std::unique_lock lock(m_mutex);
        requests.append(request);
        if (failure)
            std::rethrow_exception(failure);
        if (answer)
            return *answer;
        m_condition.wait(lock, cancel, [] { return false; });
        throw Platform::CancellationError();
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_condition;
};

// A task may not return an exception_ptr itself: QCoro keeps one beside the result.
struct Caught {
    std::exception_ptr failure;
};

template <typename T> QCoro::Task<Caught> caught(QCoro::Task<T> task)
{
    Caught result;
    try {
        co_await task;
    } catch (...) {
        result.failure = std::current_exception();
    }
    co_return result;
}

// What `task` failed with, or null. QCoro::waitFor never returns from a task that throws, so the
// failure is caught inside a coroutine first.
template <typename T> std::exception_ptr failureOf(QCoro::Task<T> task)
{
    return QCoro::waitFor(caught(std::move(task))).failure;
}

inline std::optional<HalcyraError> halcyraError(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const HalcyraError& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace HalcyraKit
