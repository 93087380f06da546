#pragma once

#include <QString>

#include <optional>

namespace Observability {

// How an observed operation ended.
enum class OperationOutcome { success, failure, cancelled };

// The raw values "success", "failure" and "cancelled".
QString toString(OperationOutcome outcome);
std::optional<OperationOutcome> operationOutcomeFromString(const QString& raw);

} // namespace Observability
