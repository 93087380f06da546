/*
 * Reduces one add operation's verdicts to at most one notice, recording whether the item-count
 * limit, the byte limit, or both refused a file.
 */
#include "FeedbackNotice.h"

#include <algorithm>

namespace SkerrowUI::FeedbackBudget {

std::optional<FeedbackNotice> notice(std::span<const Admission> verdicts)
{
    const bool overCount = std::ranges::find(verdicts, Admission::overCount) != verdicts.end();
    const bool overBudget = std::ranges::find(verdicts, Admission::overBudget) != verdicts.end();
    // An empty span, or one holding only `add` verdicts, gives no notice.
    if (!overCount && !overBudget)
        return std::nullopt;
    return FeedbackNotice::notAllAdded(overCount, overBudget);
}

} // namespace SkerrowUI::FeedbackBudget
