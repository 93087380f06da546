#include "CorviaScenes.h"

#include "CorviaApp.h"
#include "FocusedValues.h"
#include "LaunchStart.h"
#include "LibraryWindow.h"
#include "LinkHandoffAlert.h"
#include "PhotoCommands.h"
#include "PhotoLibraryView.h"
#include "PhotoSettingsView.h"
#include "PhotoStore.h"
#include "PhotoWindow.h"
#include "SamplePhotos.h"
#include "ShellAccountLinks.h"
#include "ShellAccountTab.h"
#include "ShellFeedback.h"
#include "ShellFirstRun.h"
#include "ShellUpdates.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenuBar>
#include <QMessageBox>

#include <algorithm>

namespace corvia {

CorviaScenes::CorviaScenes(CorviaApp& app, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_focused(new FocusedValues(this))
    , m_commands(nullptr)
{
    PhotoCommandServices services;
    services.newWindow = [this] { openLibraryWindow(); };
    services.openSettings = [this] { openSettings(); };
    services.openPhotoWindow = [this](const QUuid& id) { openPhotoWindow(id); };
    services.showAbout = [] {
        QMessageBox::about(QApplication::activeWindow(), QStringLiteral("About Corvia"),
            QStringLiteral("Corvia %1").arg(QCoreApplication::applicationVersion()));
    };
    // "Email Corvia Team…": a desktop without an e-mail program gets the address to copy.
    services.openUrl = [](const QUrl& link) { LinkHandoffAlert::handOff(link, QApplication::activeWindow()); };
    m_commands = new PhotoCommands(*m_focused, m_app.store(), std::move(services), this);
    // The update and feedback services add their items to the end of the Help menu; the update
    // controller is built here, with the menu commands.
    for (QAction* action : updateCommands(m_app.updater(), this))
        m_commands->addHelpAction(action);
    for (QAction* action : feedbackCommands(this))
        m_commands->addHelpAction(action);

    // Queued: the store tells that it is free before its operation has quite finished, and an
    // import asked for from inside that signal would still be refused.
    connect(&m_app.store(), &PhotoStore::isBusyChanged, this, &CorviaScenes::deliverPending, Qt::QueuedConnection);
}

CorviaScenes::~CorviaScenes()
{
    // The windows go before the application object and its store.
    for (const QPointer<PhotoWindow>& window : std::as_const(m_photoWindows))
        delete window.data();
    for (const QPointer<LibraryWindow>& window : std::as_const(m_libraryWindows))
        delete window.data();
    delete m_settings.data();
    delete m_firstRun.data();
}

void CorviaScenes::launch()
{
    ShellFirstRun& firstRun = m_app.firstRun();
    if (firstRun.isPending()) {
        QWidget* window = firstRun.makeWindow(
            m_app.account(), [this](QWidget* shown) { LaunchStart::apply(shown, m_app.store(), m_app.fixtures()); },
            [this] { openLibraryWindow(); });
        if (window) {
            window->setAttribute(Qt::WA_DeleteOnClose);
            m_firstRun = window;
            window->show();
            return;
        }
    }
    openLibraryWindow();
}

LibraryWindow* CorviaScenes::openLibraryWindow()
{
    auto* window = new LibraryWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    LibraryWindowServices services;
    services.openSettings = [this] { openSettings(); };
    services.focused = m_focused;
    services.openWindow = [this](const QUuid& id) { openPhotoWindow(id); };
    auto* root = new PhotoLibraryView(
        m_app.store(), [] { return SamplePhotos::shared().load(); }, m_app.launchScreen(), std::move(services), window);
    window->setCentralWidget(root);
    LaunchStart::apply(window, m_app.store(), m_app.fixtures());
    attachMenus(window);
    window->installEventFilter(this);
    m_libraryWindows.prepend(window);
    window->show();
    return window;
}

PhotoWindow* CorviaScenes::openPhotoWindow(const QUuid& projectId)
{
    if (PhotoWindow* existing = m_photoWindows.value(projectId)) {
        existing->showNormal();
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    auto* window = new PhotoWindow(m_app.store(), projectId, m_focused);
    window->setAttribute(Qt::WA_DeleteOnClose);
    attachMenus(window);
    m_photoWindows.insert(projectId, window);
    connect(window, &QObject::destroyed, this, [this, projectId] { m_photoWindows.remove(projectId); });
    window->show();
    return window;
}

PhotoSettingsView* CorviaScenes::openSettings()
{
    if (!m_settings) {
        PhotoSettingsView::Services services;
        services.form.version = QCoreApplication::applicationVersion();
        services.form.diagnosticsSection = &diagnosticsSection;
        services.form.openUrl = [this](const QUrl& link) { LinkHandoffAlert::handOff(link, m_settings); };
        services.accountTab = accountSettingsTab(m_app.account());
        SettingsTab first = SettingsTab::general;
        if (const std::optional<PhotoLaunchScreen>& route = m_app.launchScreen())
            first = route->settingsTab().value_or(SettingsTab::general);
        m_settings = new PhotoSettingsView(m_app.store(), first, std::move(services));
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
        attachWindowKeys(m_settings);
    }
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
    return m_settings;
}

void CorviaScenes::openUrls(const QList<QUrl>& urls)
{
    LibraryWindow* target = lastActiveLibraryWindow();
    // A start without anything to open only brings the application forward; while the
    // first-run flow shows, it is that window. Only files need a library window: the account's
    // links (a web sign-in's redirect, which the flow itself waits for) go to the flow's window.
    const bool forLibrary = std::any_of(
        urls.begin(), urls.end(), [this](const QUrl& url) { return !isAccountLink(m_app.account(), url); });
    if (!target && (forLibrary || !m_firstRun))
        target = openLibraryWindow();
    if (!target && m_firstRun) {
        m_firstRun->raise();
        m_firstRun->activateWindow();
    }
    if (target) {
        target->showNormal();
        target->raise();
        target->activateWindow();
    }
    for (const QUrl& url : urls) {
        if (routeAccountLink(m_app.account(), url, target ? static_cast<QWidget*>(target) : m_firstRun.data()))
            continue;
        m_pending.append({ target, url });
    }
    deliverPending();
}

void CorviaScenes::deliverPending()
{
    if (m_pending.isEmpty() || m_app.store().isBusy())
        return;
    if (!m_app.store().isReady()) {
        // Open the library first (asking for access when needed); without it nothing can be
        // imported, and the files are dropped as the window itself would drop them.
        QPointer<CorviaScenes> self = this;
        m_app.store().withLibrary(
            [self] {
                if (self)
                    self->deliverPending();
            },
            [self] {
                if (self)
                    self->m_pending.clear();
            });
        return;
    }
    // The files for one window go together, so that one import brings them all in selected. An
    // import makes the store busy, and the files for the next window wait until it is done, since
    // the store would refuse them meanwhile.
    while (!m_pending.isEmpty() && !m_app.store().isBusy()) {
        const QPointer<LibraryWindow> target = m_pending.constFirst().window;
        QList<QUrl> urls;
        while (!m_pending.isEmpty() && m_pending.constFirst().window == target)
            urls.append(m_pending.takeFirst().url);
        LibraryWindow* window = target ? target.data() : lastActiveLibraryWindow();
        if (PhotoLibraryView* view = libraryView(window))
            view->openUrls(urls);
    }
}

LibraryWindow* CorviaScenes::lastActiveLibraryWindow() const
{
    for (const QPointer<LibraryWindow>& window : m_libraryWindows) {
        if (window)
            return window;
    }
    return nullptr;
}

QList<LibraryWindow*> CorviaScenes::libraryWindows() const
{
    QList<LibraryWindow*> windows;
    for (const QPointer<LibraryWindow>& window : m_libraryWindows) {
        if (window)
            windows.append(window);
    }
    return windows;
}

PhotoLibraryView* CorviaScenes::libraryView(LibraryWindow* window)
{
    return window ? qobject_cast<PhotoLibraryView*>(window->centralWidget()) : nullptr;
}

bool CorviaScenes::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        if (auto* window = qobject_cast<LibraryWindow*>(watched))
            noteActive(window);
    }
    return QObject::eventFilter(watched, event);
}

void CorviaScenes::noteActive(LibraryWindow* window)
{
    m_libraryWindows.removeIf([window](const QPointer<LibraryWindow>& entry) { return !entry || entry == window; });
    m_libraryWindows.prepend(window);
}

void CorviaScenes::attachMenus(QMainWindow* window)
{
    m_commands->populate(window->menuBar());
}

void CorviaScenes::attachWindowKeys(QWidget* window)
{
    // A window without a menu bar still answers the menu's Close Window and Quit keys (the
    // actions' shortcuts hold in every window they are added to), and Escape closes it as it
    // closes a dialog.
    for (const char* identifier : { "corvia.menu.close-window", "corvia.menu.quit" })
        window->addAction(m_commands->action(QLatin1String(identifier)));
    auto* escape = new QAction(window);
    escape->setObjectName(QStringLiteral("corvia.window.escape"));
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(escape, &QAction::triggered, window, &QWidget::close);
    window->addAction(escape);
}

} // namespace corvia
