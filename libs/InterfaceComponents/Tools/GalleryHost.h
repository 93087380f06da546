#pragma once

#include <QString>

#include <functional>

class QApplication;
class QWidget;

// The shared run of the gallery tools that the render-*-screenshots scripts capture (through
// scripts/gallery-capture.sh). A gallery shows its sample, says on standard output what to
// capture (one line: a window id, or a screen region), and stays up until the script closes its
// standard input, or a minute has passed when nobody does.
namespace GalleryHost {

// How long (ms) a gallery waits after its sample is ready, so fades and first paints have finished.
inline constexpr int settleTime = 900;

// Prints the line `what` gives, `delay` ms from now.
void printAfter(int delay, std::function<QString()> what);

// Prints the X id of the window `window` gives (asked then, so it may change meanwhile), `delay`
// ms from now; a null window prints 0.
void printWindowIdAfter(int delay, std::function<QWidget*()> window);
void printWindowIdAfter(int delay, QWidget* window);

// Prints `window`'s X id once `ready` holds (asked every 50 ms) and settleTime more has passed.
void printWindowIdWhenReady(QWidget* window, std::function<bool()> ready);

// Runs the application's event loop until standard input closes or a minute has passed; what
// QApplication::exec returns.
int run(QApplication& app);

// The whole run of a gallery with one window: shows `window` at the screen's top left, prints
// its id once it has painted, runs, and deletes the window when the loop ends.
int showAndRun(QApplication& app, QWidget* window);

} // namespace GalleryHost
