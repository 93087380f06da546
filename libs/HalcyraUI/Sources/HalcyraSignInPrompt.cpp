/*
 * Maps each kind of prompt to its translated line and to its accessibility identifier. Both
 * methods return nothing for the account's own screens, so a line and its identifier always come
 * or go together.
 */
#include "HalcyraSignInPrompt.h"

#include "HalcyraText.h"

namespace HalcyraUI {

std::optional<QString> HalcyraSignInPrompt::line() const
{
    if (std::holds_alternative<FirstRun>(m_value))
        return HalcyraText::firstRunPrompt();
    // The feature's display name fills the translated sentence.
    if (const auto* feature = std::get_if<Feature>(&m_value))
        return HalcyraText::featurePrompt(feature->name);
    return std::nullopt;
}

std::optional<QString> HalcyraSignInPrompt::identifier() const
{
    if (std::holds_alternative<FirstRun>(m_value))
        return QStringLiteral("halcyra.signIn.firstRunPrompt");
    if (std::holds_alternative<Feature>(m_value))
        return QStringLiteral("halcyra.signIn.featurePrompt");
    return std::nullopt;
}

} // namespace HalcyraUI
