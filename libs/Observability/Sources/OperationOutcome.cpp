#include "OperationOutcome.h"

namespace Observability {

QString toString(OperationOutcome outcome)
{
    switch (outcome) {
    case OperationOutcome::success:
        return QStringLiteral("success");
    case OperationOutcome::failure:
        return QStringLiteral("failure");
    case OperationOutcome::cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

std::optional<OperationOutcome> operationOutcomeFromString(const QString& raw)
{
    for (auto outcome : { OperationOutcome::success, OperationOutcome::failure, OperationOutcome::cancelled })
        if (toString(outcome) == raw)
            return outcome;
    return std::nullopt;
}

} // namespace Observability
