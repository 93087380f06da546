#pragma once

#include <QProcessEnvironment>
#include <QUrl>

#include <cstdint>
#include <functional>

namespace SkerrowKit {

// How far the diagnostics service may reach: the normal network (`automatic`, which a test
// process turns into `disabled`), only loopback addresses (`loopbackOnly`, for test runs), or
// nothing at all (`disabled`). Compares and hashes by value and converts to its Value, so it
// can be switched on like an enumeration.
class SkerrowNetworkPolicy {
public:
    enum Value : std::uint8_t { automatic, loopbackOnly, disabled };

    constexpr SkerrowNetworkPolicy(Value value = automatic)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    // Whether a test framework's class is loaded in the process. Linux has none to look for,
    // so callers pass `absent`.
    enum class TestFramework { absent, present };

    // True for a process that runs tests: a test framework `present`, TREVIK_UI_TEST_MODE or
    // XCODE_RUNNING_FOR_PREVIEWS equal to "1", or any of XCTestConfigurationFilePath,
    // XCTestSessionIdentifier and TEST_TMPDIR set to anything, the empty text included. The
    // test runner sets TEST_TMPDIR.
    static bool isTestProcess(const QProcessEnvironment& environment, TestFramework testFramework);

    // True only for an http or https URL whose host is 127.0.0.1 or ::1 (the name localhost
    // is not resolved and so refused), with an explicit port from 1 to 65535, and without user,
    // password, query (even an empty one) or fragment. The path is not looked at.
    static bool permitsLoopback(const QUrl& url);

private:
    Value m_value;
};

} // namespace SkerrowKit

template <> struct std::hash<SkerrowKit::SkerrowNetworkPolicy> {
    std::size_t operator()(SkerrowKit::SkerrowNetworkPolicy policy) const
    {
        return std::hash<int>()(int(SkerrowKit::SkerrowNetworkPolicy::Value(policy)));
    }
};
