#pragma once

#include "EditorTitleMenu.h"
#include "FileImportDialog.h"
#include "PhotoLaunchScreen.h"
#include "PhotoWindowBinding.h"
#include "SamplePhotoLoader.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace corvia {

class FocusedValues;
class LibraryAlerts;
class PhotoImporting;
class PhotoPickerPresenter;
class PhotoStore;
class RegularLibraryView;
class WindowPresentations;

// What the library window needs from outside its module; every one may be left empty.
struct LibraryWindowServices {
    // Opens the settings window (the settings launch route).
    std::function<void()> openSettings;
    // Shows a path selected in the file manager; the desktop's by default.
    std::function<void(const QString&)> reveal;
    FocusedValues* focused = nullptr;
    EditorTitleMenu::WindowOpener openWindow;
    std::shared_ptr<PhotoPickerPresenter> photoPresenter;
    FileImportPresenter filePresenter;
};

// The root of the library window. It owns the window's state and shows the split layout in
// every state of the store, and attaches what belongs to the window as a whole: the store's
// alerts, the photo picker and file importer, the sheets and the delete confirmation, the
// files the application is asked to open (with the alert for another library package), the
// upkeep of the window state when photos, templates or flagged photos go away, the test launch
// route and the reloads on every activation of the application.
class PhotoLibraryView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize minimumWindowSize { 820, 560 };

    static QString otherLibraryTitle() { return QStringLiteral("Corvia uses the library in Documents \u203A Corvia"); }
    // "Corvia can’t open “<name>”." with the name the file manager shows for the package.
    static QString otherLibraryMessage(const QString& packagePath);
    static QString showLibraryTitle() { return QStringLiteral("Show in File Manager"); }

    PhotoLibraryView(PhotoStore& store, SamplePhotoLoader samples, std::optional<PhotoLaunchScreen> launchScreen,
        LibraryWindowServices services = {}, QWidget* parent = nullptr);
    ~PhotoLibraryView() override;

    // A file or library package the application is asked to open. Anything but a local file is
    // ignored; the open library's own package changes nothing; another package raises the
    // other-library alert once the library is open and only opens the library before that;
    // any other file is imported (a folder gives its images), opening the library first.
    void openUrl(const QUrl& url) { openUrls({ url }); }
    // Several of them at once, as a start with several files asks: the files are imported
    // together, in one import, so that all of them come in selected.
    void openUrls(const QList<QUrl>& urls);

    PhotoWindowBinding& window() { return m_window; }
    RegularLibraryView* layoutView() const { return m_layout; }
    LibraryAlerts* alerts() const { return m_alerts; }
    WindowPresentations* presentations() const { return m_presentations; }
    const std::optional<PhotoLaunchScreen>& pendingLaunchScreen() const { return m_launchScreen; }
    const std::optional<QString>& otherLibrary() const { return m_otherLibrary; }
    QMessageBox* otherLibraryAlert() const { return m_otherLibraryAlert; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void importFiles(const QStringList& paths);
    void openLaunchScreen();
    void launchKeyChanged();
    QStringList launchKey() const;
    void followLibrary();
    void setOtherLibrary(const std::optional<QString>& path);
    void applicationStateChanged(Qt::ApplicationState state);

    PhotoStore& m_store;
    PhotoWindowBinding m_window;
    std::optional<PhotoLaunchScreen> m_launchScreen;
    LibraryWindowServices m_services;
    std::optional<QString> m_otherLibrary;
    bool m_shownOnce = false;
    QStringList m_launchKey;
    // What the upkeep reactions last saw.
    QList<QUuid> m_photoIds;
    QList<QUuid> m_templateIds;
    bool m_attentionEmpty = true;

    RegularLibraryView* m_layout;
    LibraryAlerts* m_alerts;
    PhotoImporting* m_importing;
    WindowPresentations* m_presentations;
    QPointer<QMessageBox> m_otherLibraryAlert;
};

} // namespace corvia
