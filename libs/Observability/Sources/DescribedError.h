#pragma once

#include <QString>

#include <exception>

namespace Observability {

// What an error tells about itself beyond its user-facing text, for traces and reports: the
// area it comes from, a number within that area, and the error that caused it. Mix it into an
// exception type beside std::exception; its what() is the description. An exception without
// this interface is described as domain "std", code 0.
class DescribedError {
public:
    virtual ~DescribedError() = default;

    virtual QString errorDomain() const = 0;
    virtual long long errorCode() const = 0;
    // The error this one wraps, or null. It must live as long as this error.
    virtual const std::exception* underlyingError() const { return nullptr; }
};

} // namespace Observability
