#pragma once

#include "ObservabilitySink.h"

namespace Observability {

// A sink that records nothing and observes no operation.
class NoopObservability final : public ObservabilitySink {
public:
    void markReady() override { }
    std::optional<ObservedOperation> startOperation(const QString&) override { return std::nullopt; }
    void reportFailure(const QString&) override { }
};

} // namespace Observability
