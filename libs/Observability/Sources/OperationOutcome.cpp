/*
 * Parses a raw outcome name back into its enum through the shared raw-value table.
 */
#include "OperationOutcome.h"

namespace Observability {

std::optional<OperationOutcome> operationOutcomeFromString(const QString& raw)
{
    return Platform::fromString<OperationOutcome>(raw);
}

} // namespace Observability
