#include "InspectorPresentation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using InterfaceComponents::InspectorPresentation;

namespace {

// One event of a settling sequence: the caller changing its request, the column reporting what
// it shows, or the deferred re-apply running.
struct Step {
    enum Kind { request, report, reapply } kind;
    bool value = false;
    InspectorPresentation expected;
    bool expectedTarget = false; // reports only
    bool expectedReapply = false; // reports only
};

struct Sequence {
    std::string name;
    bool initial = false;
    std::vector<Step> steps;
};

void PrintTo(const Sequence& sequence, std::ostream* out)
{
    *out << sequence.name;
}

class InspectorPresentationSequences : public testing::TestWithParam<Sequence> { };

TEST_P(InspectorPresentationSequences, followsEachEvent)
{
    const Sequence& sequence = GetParam();
    InspectorPresentation presentation = InspectorPresentation::initial(sequence.initial);
    for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
        const Step& step = sequence.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (step.kind) {
        case Step::request:
            presentation.requestChanged(step.value);
            break;
        case Step::report: {
            const auto report = presentation.columnReported(step.value);
            EXPECT_EQ(report.target, step.expectedTarget);
            EXPECT_EQ(report.reapplyLater, step.expectedReapply);
            break;
        }
        case Step::reapply:
            presentation.reapplyWaitingRequest();
            break;
        }
        EXPECT_EQ(presentation.requested, step.expected.requested);
        EXPECT_EQ(presentation.presented, step.expected.presented);
        EXPECT_EQ(presentation.isSettling, step.expected.isSettling);
    }
}

INSTANTIATE_TEST_SUITE_P(Settling, InspectorPresentationSequences,
    testing::Values(
        // A plain open: the request starts a settle, the report ends it, nothing waits.
        Sequence { "openThenReport", false,
            { { Step::request, true, { true, true, true } },
                { Step::report, true, { true, true, false }, true, false } } },
        // Open then close before the column reports: the column keeps opening, the report keeps
        // the caller's false, and the re-apply closes in a fresh settle.
        Sequence { "openThenCloseWhileSettling", false,
            { { Step::request, true, { true, true, true } }, { Step::request, false, { false, true, true } },
                { Step::report, true, { false, true, false }, false, true },
                { Step::reapply, false, { false, false, true } },
                { Step::report, false, { false, false, false }, false, false } } },
        // Flips while settling only move the request; the last one wins, and when it matches
        // what the column reports, nothing is scheduled.
        Sequence { "flipsWhileSettlingEndOnShownValue", false,
            { { Step::request, true, { true, true, true } }, { Step::request, false, { false, true, true } },
                { Step::request, true, { true, true, true } },
                { Step::report, true, { true, true, false }, true, false } } },
        // The user closes the column through its own control while nothing settles: the request
        // follows the column and no re-apply is needed.
        Sequence { "userClosesColumn", true, { { Step::report, false, { false, false, false }, false, false } } },
        // A request equal to what is shown starts no settle.
        Sequence { "requestEqualToShown", true, { { Step::request, true, { true, true, false } } } },
        // A re-apply while a settle runs, or with nothing waiting, changes nothing.
        Sequence { "reapplyWithNothingWaiting", false,
            { { Step::reapply, false, { false, false, false } }, { Step::request, true, { true, true, true } },
                { Step::reapply, false, { true, true, true } } } },
        // The user closes the column while it is still opening and the caller wants it open:
        // the report keeps the caller's true and schedules opening it again.
        Sequence { "userClosesDuringOpen", false,
            { { Step::request, true, { true, true, true } },
                { Step::report, false, { true, false, false }, true, true },
                { Step::reapply, false, { true, true, true } } } }),
    [](const testing::TestParamInfo<Sequence>& info) { return info.param.name; });

TEST(InspectorPresentation, equalityComparesAllThreeFields)
{
    EXPECT_EQ((InspectorPresentation { true, false, true }), (InspectorPresentation { true, false, true }));
    EXPECT_NE((InspectorPresentation { true, false, true }), (InspectorPresentation { true, false, false }));
    EXPECT_NE((InspectorPresentation { true, false, true }), (InspectorPresentation { false, false, true }));
    EXPECT_NE((InspectorPresentation { true, false, true }), (InspectorPresentation { true, true, true }));
}

} // namespace
