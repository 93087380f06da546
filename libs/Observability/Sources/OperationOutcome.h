#pragma once

#include "RawValueEnum.h"

#include <QString>

#include <optional>

namespace Observability {

// How an observed operation ended.
enum class OperationOutcome { success, failure, cancelled };

} // namespace Observability

template <> struct Platform::RawValues<Observability::OperationOutcome> {
    using O = Observability::OperationOutcome;
    static constexpr Platform::RawValueTable<O, 3> table { {
        { O::success, "success" },
        { O::failure, "failure" },
        { O::cancelled, "cancelled" },
    } };
};

namespace Observability {

// The raw values "success", "failure" and "cancelled".
using Platform::toString;
std::optional<OperationOutcome> operationOutcomeFromString(const QString& raw);

} // namespace Observability
