#pragma once

#include "HalcyraAccount.h"

#include <QUuid>

#include <optional>

namespace HalcyraKit {

// A previewed handoff link waiting for the user's answer. Every preview gets a new `id`, and
// the interface shows one prompt per id.
struct HalcyraHandoff {
    QUuid id;
    // The account the link signs in.
    HalcyraAccount account;
    // The account that accepting would replace on this device; none when nobody is signed in.
    std::optional<HalcyraAccount> replacing;

    bool operator==(const HalcyraHandoff&) const = default;

    // Whether accepting switches accounts (the prompt is worded as a switch) rather than signing
    // in. It is true whenever an account would be replaced, even by the same account.
    bool switchesAccount() const { return replacing.has_value(); }
};

} // namespace HalcyraKit
