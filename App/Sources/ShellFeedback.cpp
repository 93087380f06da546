#include "ShellFeedback.h"

namespace corvia {

QList<QAction*> feedbackCommands(QObject*)
{
    return {};
}

QWidget* diagnosticsSection(QWidget*)
{
    return nullptr;
}

} // namespace corvia
