#pragma once

#include <QString>

#include <mutex>
#include <optional>

namespace HalcyraKit {

// The bearer token of the current device session. The account core replaces it on the GUI
// thread whenever its session changes; the request layer reads it from its worker threads.
// The mutex is held only while the token is copied in or out, so a reader sees the old token
// or the new one, never a mix.
class HalcyraCredentials final {
public:
    explicit HalcyraCredentials(std::optional<QString> token = std::nullopt)
        : m_stored(std::move(token))
    {
    }
    HalcyraCredentials(const HalcyraCredentials&) = delete;
    HalcyraCredentials& operator=(const HalcyraCredentials&) = delete;

    std::optional<QString> token() const;
    void setToken(std::optional<QString> token);

private:
    mutable std::mutex m_mutex;
    std::optional<QString> m_stored;
};

} // namespace HalcyraKit
