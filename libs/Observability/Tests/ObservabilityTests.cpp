/*
 * Checks the outcome raw values, the no-op sink, and how ObservedOperation closures chain retries.
 */
#include "NoopObservability.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace Observability;

TEST(ObservabilityTests, OutcomeRawValues)
{
    const std::pair<OperationOutcome, const char*> cases[] = {
        { OperationOutcome::success, "success" },
        { OperationOutcome::failure, "failure" },
        { OperationOutcome::cancelled, "cancelled" },
    };
    for (const auto& [outcome, raw] : cases) {
        EXPECT_EQ(toString(outcome), raw);
        EXPECT_EQ(operationOutcomeFromString(raw), outcome);
    }
    // Only the exact raw spellings parse; the variant "canceled" gives none.
    EXPECT_FALSE(operationOutcomeFromString("canceled"));
}

TEST(ObservabilityTests, NoopSinkObservesNothing)
{
    std::unique_ptr<ObservabilitySink> sink = std::make_unique<NoopObservability>();
    sink->markReady();
    sink->reportFailure("photo.library_load");
    // The no-op sink observes no operation, whatever its name.
    EXPECT_FALSE(sink->startOperation("photo.process"));
    EXPECT_FALSE(sink->startOperation("photo.export"));
}

TEST(ObservabilityTests, RetriedAttemptsAreOperationsOfTheirOwn)
{
    QStringList finished;
    // Each attempt's onRetry builds the next attempt, numbered one higher. Each onFinish records
    // its own number, so finishing the first attempt after the retry started still reports
    // "1:failure" separately from "2:success".
    std::function<ObservedOperation(int)> attempt = [&](int number) {
        return ObservedOperation {
            [&finished, number](
                OperationOutcome outcome) { finished << QString::number(number) + ":" + toString(outcome); },
            [&attempt, number]() -> std::optional<ObservedOperation> { return attempt(number + 1); },
        };
    };
    const ObservedOperation first = attempt(1);
    const std::optional<ObservedOperation> second = first.onRetry();
    ASSERT_TRUE(second);
    first.onFinish(OperationOutcome::failure);
    second->onFinish(OperationOutcome::success);
    EXPECT_EQ(finished, (QStringList { "1:failure", "2:success" }));
}
