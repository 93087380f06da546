#pragma once

#include <QList>

class QAction;
class QObject;
class QWidget;

namespace corvia {

// The feedback window's menu command (opening the feedback window), owned by `parent`; enabled
// only when the diagnostics service runs as the menus are built.
QList<QAction*> feedbackCommands(QObject* parent);

// The settings section with the diagnostics-sharing switch, built from the stored consent (true
// when nothing is stored). A null section would make the settings form leave it out.
QWidget* diagnosticsSection(QWidget* parent);

} // namespace corvia
