/*
 * Names and titles the main window and sets its minimum and default sizes.
 */
#include "LibraryWindow.h"

namespace corvia {

LibraryWindow::LibraryWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("library"));
    setWindowTitle(QStringLiteral("Corvia"));
    setMinimumSize(minimumWindowSize);
    resize(defaultSize);
}

} // namespace corvia
