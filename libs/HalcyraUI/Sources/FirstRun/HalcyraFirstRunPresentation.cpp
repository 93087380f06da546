/*
 * Keeps the launch decision of whether the first-run window or the main window opens, as a
 * notifying property.
 */
#include "HalcyraFirstRunPresentation.h"

namespace HalcyraUI {

// m_record is declared first, so it is already initialised when shouldShow reads it.
HalcyraFirstRunPresentation::HalcyraFirstRunPresentation(
    HalcyraFirstRunRecord record, const QProcessEnvironment& environment, QObject* parent)
    : QObject(parent)
    , m_record(std::move(record))
    , m_showsFirstRun(m_record.shouldShow(environment))
{
}

void HalcyraFirstRunPresentation::setShowsFirstRun(bool shows)
{
    // No signal when the value is unchanged.
    if (m_showsFirstRun == shows)
        return;
    m_showsFirstRun = shows;
    Q_EMIT showsFirstRunChanged();
}

HalcyraFirstRunPresentation::LaunchBehavior HalcyraFirstRunPresentation::mainWindowLaunchBehavior() const
{
    return m_showsFirstRun ? LaunchBehavior::suppressed : LaunchBehavior::presented;
}

HalcyraFirstRunPresentation::LaunchBehavior HalcyraFirstRunPresentation::firstRunLaunchBehavior() const
{
    return m_showsFirstRun ? LaunchBehavior::presented : LaunchBehavior::suppressed;
}

} // namespace HalcyraUI
