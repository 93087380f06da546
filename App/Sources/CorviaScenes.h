#pragma once

#include "LibraryWindow.h"
#include "PhotoSettingsView.h"
#include "PhotoWindow.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <QWidget>

class QMainWindow;

namespace corvia {

class CorviaApp;
class FocusedValues;
class PhotoCommands;
class PhotoLibraryView;

// The application's windows: any number of library windows, one window per photo, one
// settings window and the account service's first-run window. All share the application's one
// store. At launch the library window opens, unless the account first-run flow is to be shown:
// then its window opens alone and opens the library window when the flow ends.
class CorviaScenes final : public QObject {
    Q_OBJECT
public:
    explicit CorviaScenes(CorviaApp& app, QObject* parent = nullptr);
    ~CorviaScenes() override;

    // Shows the window that opens at launch.
    void launch();

    // A new library window, shown.
    LibraryWindow* openLibraryWindow();
    // The window of the photo, made and shown the first time and raised every later time.
    PhotoWindow* openPhotoWindow(const QUuid& projectId);
    // The one settings window, made on first use, shown and raised.
    PhotoSettingsView* openSettings();

    // Files, library packages and links the application is asked to open (at launch or by a
    // second start): each goes to the most recently active library window, opened first when
    // none is open. Links the account service takes go to it instead; while the first-run window
    // shows, they open no library window (a web sign-in there waits for its redirect).
    void openUrls(const QList<QUrl>& urls);

    // The library window that was active last (or opened last); null when none is open.
    LibraryWindow* lastActiveLibraryWindow() const;
    QList<LibraryWindow*> libraryWindows() const;
    QWidget* firstRunWindow() const { return m_firstRun; }
    FocusedValues* focusedValues() const { return m_focused; }
    // The menu-bar commands every library and photo window shows.
    PhotoCommands* commands() const { return m_commands; }

    // The library window's root view inside a library window.
    static PhotoLibraryView* libraryView(LibraryWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attachMenus(QMainWindow* window);
    // The keys of a window that has no menu bar (the settings window): Ctrl+W, Ctrl+Q, Escape.
    void attachWindowKeys(QWidget* window);
    void deliverPending();
    void noteActive(LibraryWindow* window);

    CorviaApp& m_app;
    FocusedValues* m_focused;
    PhotoCommands* m_commands;
    // Most recently active first.
    QList<QPointer<LibraryWindow>> m_libraryWindows;
    QHash<QUuid, QPointer<PhotoWindow>> m_photoWindows;
    QPointer<PhotoSettingsView> m_settings;
    QPointer<QWidget> m_firstRun;
    // Files asked for while the store was busy (opening the library at launch, or running an
    // operation): the store would refuse them then, so they wait until it is free.
    struct Pending {
        QPointer<LibraryWindow> window;
        QUrl url;
    };
    QList<Pending> m_pending;
};

} // namespace corvia
