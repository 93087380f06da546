#pragma once

#include "SkerrowFeedback.h"

#include <cstdint>
#include <optional>
#include <span>

namespace SkerrowUI {

// Why something the user asked of the feedback window did not happen. The report model raises
// it and the views show FeedbackCopy::notice of it; nothing here is thrown.
class FeedbackNotice {
public:
    using Problem = SkerrowKit::SkerrowFeedback::Problem::Kind;
    enum class Kind { problem, notAllAdded, unreadableMedia, attachmentLimit, budgetFull };

    // What sending found wrong with the report.
    static FeedbackNotice problem(Problem problem) { return FeedbackNotice(Kind::problem, problem, false, false); }
    // An add operation refused some files: too many of them, too many bytes, or both.
    static FeedbackNotice notAllAdded(bool overCount, bool overBudget)
    {
        return FeedbackNotice(Kind::notAllAdded, Problem::empty, overCount, overBudget);
    }
    static FeedbackNotice unreadableMedia() { return FeedbackNotice(Kind::unreadableMedia); }
    static FeedbackNotice attachmentLimit() { return FeedbackNotice(Kind::attachmentLimit); }
    static FeedbackNotice budgetFull() { return FeedbackNotice(Kind::budgetFull); }

    Kind kind() const { return m_kind; }
    // Meaningful for `problem` only.
    Problem problemKind() const { return m_problem; }
    // Meaningful for `notAllAdded` only.
    bool overCount() const { return m_overCount; }
    bool overBudget() const { return m_overBudget; }

    // The factories leave the payloads of other cases at fixed values, so comparing every
    // member compares the case and its own payload.
    bool operator==(const FeedbackNotice&) const = default;

private:
    explicit FeedbackNotice(
        Kind kind, Problem problem = Problem::empty, bool overCount = false, bool overBudget = false)
        : m_kind(kind)
        , m_problem(problem)
        , m_overCount(overCount)
        , m_overBudget(overBudget)
    {
    }

    Kind m_kind;
    Problem m_problem;
    bool m_overCount;
    bool m_overBudget;
};

// The two limits of one report's attachments, the same the diagnostics library checks when it
// validates a report, so whatever the window admits never fails validation on count or size.
namespace FeedbackBudget {

inline constexpr std::int64_t maxItems = SkerrowKit::SkerrowFeedback::maxAttachments;
inline constexpr std::int64_t maxBytes = SkerrowKit::SkerrowFeedback::maxTotalAttachmentBytes;

// The verdict on one prepared file.
enum class Admission { add, overCount, overBudget };

// Sums up the verdicts of one add operation: none when everything was added (or nothing was
// offered), else notAllAdded naming the limits that refused something.
std::optional<FeedbackNotice> notice(std::span<const Admission> verdicts);

} // namespace FeedbackBudget

} // namespace SkerrowUI
