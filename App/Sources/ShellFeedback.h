#pragma once

#include <QList>

class QAction;
class QObject;
class QWidget;

namespace corvia {

// The feedback window's menu command (opening the feedback window), owned by `parent`; none
// while the application runs without the feedback window.
QList<QAction*> feedbackCommands(QObject* parent);

// The settings section with the diagnostics-sharing switch, built from the stored consent (true
// when nothing is stored); null while the application runs without it, and the settings form
// then leaves the section out.
QWidget* diagnosticsSection(QWidget* parent);

} // namespace corvia
