/*
 * Passes on the diagnostics library's feedback actions and its diagnostics settings section, both
 * owned by the given parent.
 */
#include "ShellFeedback.h"

#include "DiagnosticsSection.h"
#include "FeedbackCommands.h"

namespace corvia {

QList<QAction*> feedbackCommands(QObject* parent)
{
    return SkerrowUI::FeedbackCommands::actions(parent);
}

QWidget* diagnosticsSection(QWidget* parent)
{
    return new SkerrowUI::DiagnosticsSection(parent);
}

} // namespace corvia
