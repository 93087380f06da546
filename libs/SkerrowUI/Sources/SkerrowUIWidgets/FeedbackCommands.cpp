/*
 * Builds the Submit Feedback menu action and a target for actions a host builds itself; both open
 * the feedback window for a report from the menu. Every bound action is tagged with a dynamic
 * property. validate checks that tag, so only tagged actions depend on whether a shared Skerrow
 * service exists.
 */
#include "FeedbackCommands.h"

#include "FeedbackCopy.h"
#include "FeedbackWindow.h"
#include "Skerrow.h"

#include <QAction>

namespace SkerrowUI {

namespace {

const char* const submitsFeedback = "skerrowSubmitsFeedback";

} // namespace

QList<QAction*> FeedbackCommands::actions(QObject* parent)
{
    auto* submit = new QAction(FeedbackCopy::menuTitle(), parent);
    submit->setObjectName(QStringLiteral("skerrow.feedback.menu"));
    submit->setMenuRole(QAction::NoRole);
    // Checked once, when the action is created; a service that starts or stops later leaves this
    // state unchanged.
    submit->setEnabled(SkerrowKit::Skerrow::shared() != nullptr);
    submit->setProperty(submitsFeedback, true);
    QObject::connect(submit, &QAction::triggered, submit, [] { FeedbackWindow::show(FeedbackReport::Source::menu); });
    return { submit };
}

void FeedbackMenuTarget::attach(QAction& action)
{
    action.setProperty(submitsFeedback, true);
    connect(&action, &QAction::triggered, this, &FeedbackMenuTarget::submitFeedback);
}

bool FeedbackMenuTarget::validate(const QAction& action)
{
    // Untagged actions belong to other commands and are never disabled here.
    if (!action.property(submitsFeedback).toBool())
        return true;
    return SkerrowKit::Skerrow::shared() != nullptr;
}

void FeedbackMenuTarget::submitFeedback()
{
    FeedbackWindow::show(FeedbackReport::Source::menu);
}

} // namespace SkerrowUI
