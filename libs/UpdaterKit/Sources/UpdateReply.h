#pragma once

#include <functional>
#include <utility>

namespace UpdaterKit {

// An answer the update framework waits for (a choice, an acknowledgement). The framework
// hands one to its user driver, which may answer at once, keep it to answer later, or drop it
// unanswered; a dropped reply is how a superseded question is abandoned. It answers at most
// once: calling it again, or calling an empty one, does nothing. It moves but never copies, so
// only one holder can answer.
template <typename... Args> class UpdateReply {
public:
    UpdateReply() = default;
    explicit UpdateReply(std::function<void(Args...)> answer)
        : m_answer(std::move(answer))
    {
    }
    UpdateReply(UpdateReply&& other) noexcept
        : m_answer(std::exchange(other.m_answer, nullptr))
    {
    }
    UpdateReply& operator=(UpdateReply&& other) noexcept
    {
        if (this != &other)
            m_answer = std::exchange(other.m_answer, nullptr);
        return *this;
    }
    UpdateReply(const UpdateReply&) = delete;
    UpdateReply& operator=(const UpdateReply&) = delete;

    // True while the reply can still be answered.
    explicit operator bool() const { return bool(m_answer); }

    // The reply is emptied before the answer runs, so an answer that reaches back to the holder
    // finds nothing left to answer.
    void operator()(Args... args)
    {
        auto answer = std::exchange(m_answer, nullptr);
        if (answer)
            answer(std::forward<Args>(args)...);
    }

private:
    std::function<void(Args...)> m_answer;
};

} // namespace UpdaterKit
