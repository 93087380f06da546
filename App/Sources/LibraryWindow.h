#pragma once

#include <QMainWindow>

namespace corvia {

// The application's main window, identified as "library", at the scene's default and minimum
// sizes. Its content is the library window's root view, handed in by the scenes.
class LibraryWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultSize { 1240, 820 };
    static constexpr QSize minimumWindowSize { 820, 560 };

    explicit LibraryWindow(QWidget* parent = nullptr);
};

} // namespace corvia
