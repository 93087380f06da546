#pragma once

#include <QList>
#include <QObject>

class QAction;

namespace SkerrowUI {

// The feedback window's menu command, for the end of the Help menu: "Submit Feedback…" opens
// the feedback window for a report from the menu. It has no shortcut, and it is enabled only
// when a diagnostics service runs at the time the menus are built.
class FeedbackCommands {
public:
    static QList<QAction*> actions(QObject* parent);
};

// An action target for hosts that build their own menu item: submitFeedback opens the feedback
// window for a report from the menu; validate keeps such an item disabled while no diagnostics
// service runs. Nothing in this application places one.
class FeedbackMenuTarget : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Binds `action` to submitFeedback.
    void attach(QAction& action);
    // False only for an action bound to submitFeedback while no service runs.
    static bool validate(const QAction& action);

public Q_SLOTS:
    void submitFeedback();
};

} // namespace SkerrowUI
