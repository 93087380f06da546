#pragma once

#include <QMainWindow>

namespace corvia {

// The application's main window, identified as "library". Its content arrives with the
// library views; for now it is the empty frame at the scene's default and minimum sizes.
class LibraryWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultSize { 1240, 820 };
    static constexpr QSize minimumWindowSize { 820, 560 };

    explicit LibraryWindow(QWidget* parent = nullptr);
};

} // namespace corvia
