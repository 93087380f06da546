/*
 * Roots the library window: it hosts the regular library view, the store's alerts, photo importing
 * and the window's sheets, all over one window state. Library and needs-attention changes prune
 * removed photos from that state and fall back to All when the shown template disappears or the
 * attention list becomes empty. A launch screen, when given, is tried at first show and again
 * whenever the ready flag or the first photo's id changes, until the store is ready and holds a
 * photo. Opened URLs send ordinary files to the importer, while a package that is not the open
 * library raises an alert that can reveal the open library's folder.
 */
#include "PhotoLibraryView.h"
#include "WindowPieces.h"

#include "FileManagerReveal.h"
#include "FocusedValues.h"
#include "LibraryAlerts.h"
#include "PhotoImport.h"
#include "PhotoImporting.h"
#include "PhotoStore.h"
#include "RegularLibraryView.h"
#include "WindowPresentations.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvia {

namespace {

// Ids kept in library order, so a reorder alone also counts as a change in followLibrary.
QList<QUuid> templateIds(const PhotoLibrary& library)
{
    QList<QUuid> ids;
    ids.reserve(library.templates.size());
    for (const PhotoTemplate& photoTemplate : library.templates)
        ids << photoTemplate.id;
    return ids;
}

} // namespace

QString PhotoLibraryView::otherLibraryMessage(const QString& packagePath)
{
    // Only the package's display name goes into the message, not its full path.
    return QStringLiteral("Corvia can\u2019t open \u201C%1\u201D.").arg(FileManagerReveal::displayName(packagePath));
}

PhotoLibraryView::PhotoLibraryView(PhotoStore& store, SamplePhotoLoader samples,
    std::optional<PhotoLaunchScreen> launchScreen, LibraryWindowServices services, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_launchScreen(std::move(launchScreen))
    , m_services(std::move(services))
    , m_photoIds(photoIds(store.library()))
    , m_templateIds(templateIds(store.library()))
    , m_attentionEmpty(store.needsAttention().isEmpty())
{
    setObjectName(QStringLiteral("corvia.library-window"));
    setMinimumSize(minimumWindowSize);
    // Installs a default reveal when the services bring none, so the alert's button always has
    // something to call.
    if (!m_services.reveal)
        m_services.reveal = [](const QString& path) { FileManagerReveal::reveal(path); };

    m_layout
        = new RegularLibraryView(store, m_window, std::move(samples), m_services.focused, m_services.openWindow, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_layout);

    m_alerts = new LibraryAlerts(store, this);
    m_importing = new PhotoImporting(store, m_window, this, m_services.photoPresenter, m_services.filePresenter);
    // Copies the importer's busy flag onto the layout each time it changes.
    connect(m_importing, &PhotoImporting::importingChanged, this,
        [this] { m_layout->setImporting(m_importing->importing()); });
    m_presentations = new WindowPresentations(store, m_window, this);
    if (m_services.focused)
        m_services.focused->publishWindow(this, &m_window);

    // Both signals run the same follow-up, since emptying the attention list can move the section
    // without any library change.
    connect(&store, &PhotoStore::libraryChanged, this, &PhotoLibraryView::followLibrary);
    connect(&store, &PhotoStore::needsAttentionChanged, this, &PhotoLibraryView::followLibrary);
    // The launch key watches the library for the first photo and the ready signal for loading.
    connect(&store, &PhotoStore::libraryChanged, this, &PhotoLibraryView::launchKeyChanged);
    connect(&store, &PhotoStore::isReadyChanged, this, &PhotoLibraryView::launchKeyChanged);
}

PhotoLibraryView::~PhotoLibraryView()
{
    if (m_services.focused)
        m_services.focused->withdrawWindow(this);
    // The views hold the window state by reference; they go before it does.
    delete m_layout;
}

void PhotoLibraryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The key is taken here, so later signals retry the launch screen only when its ready flag or
    // first photo differs from this one.
    m_launchKey = launchKey();
    openLaunchScreen();
    // Activation is followed only from the first show on.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &PhotoLibraryView::applicationStateChanged);
}

void PhotoLibraryView::applicationStateChanged(Qt::ApplicationState state)
{
    // The store handles activations one at a time and folds those arriving meanwhile.
    if (state == Qt::ApplicationActive)
        m_store.applicationActivated();
}

QStringList PhotoLibraryView::launchKey() const
{
    const QList<PhotoProject>& projects = m_store.library().projects;
    // Before loading the key is two empty strings; once ready with photos it is "ready" plus the
    // first photo's id, upper case without braces, and a change in either part retries the launch
    // screen.
    return { m_store.isReady() ? QStringLiteral("ready") : QString(),
        projects.isEmpty() ? QString() : projects.first().id.toString(QUuid::WithoutBraces).toUpper() };
}

void PhotoLibraryView::launchKeyChanged()
{
    // Signals before the first show are ignored; showEvent takes the key itself then.
    if (!m_shownOnce)
        return;
    const QStringList key = launchKey();
    if (key == m_launchKey)
        return;
    m_launchKey = key;
    openLaunchScreen();
}

void PhotoLibraryView::openLaunchScreen()
{
    if (!m_launchScreen)
        return;
    // The Settings route needs no photo: it is used up at once and opens settings even when the
    // store is not ready.
    if (std::holds_alternative<PhotoLaunchScreen::Settings>(m_launchScreen->route)) {
        m_launchScreen.reset();
        if (m_services.openSettings)
            m_services.openSettings();
        return;
    }
    const QList<PhotoProject>& projects = m_store.library().projects;
    // Otherwise the launch screen stays pending for a later key change.
    if (!m_store.isReady() || projects.isEmpty())
        return;
    const QUuid first = projects.first().id;
    // The route is copied before reset, because reset destroys the value the Editor pointer below
    // would point into.
    const PhotoLaunchScreen::Route route = m_launchScreen->route;
    m_launchScreen.reset();
    if (const auto* editor = std::get_if<PhotoLaunchScreen::Editor>(&route)) {
        const EditorTool tool = editor->tool;
        // One update sets the tool and opens the first photo, so views see both changes together.
        m_window.update([tool, first](PhotoWindowState& state) {
            state.tool = tool;
            state.open(first);
        });
        return;
    }
    // Any other route opens the first photo and puts an export sheet for it up.
    m_window.update([first](PhotoWindowState& state) {
        state.open(first);
        state.sheet = WindowSheet { WindowSheet::Export { { first } } };
    });
}

void PhotoLibraryView::followLibrary()
{
    const QList<QUuid> photos = photoIds(m_store.library());
    if (photos != m_photoIds) {
        m_photoIds = photos;
        const QSet<QUuid> kept(photos.cbegin(), photos.cend());
        m_window.update([&kept](PhotoWindowState& state) { state.prune(kept); });
    }
    const QList<QUuid> templates = templateIds(m_store.library());
    if (templates != m_templateIds) {
        m_templateIds = templates;
        // Falls back to All only when the section shows a template that is no longer in the
        // library.
        const std::optional<QUuid> shown = m_window.state().section.templateId();
        if (shown && !templates.contains(*shown))
            m_window.update([](PhotoWindowState& state) { state.section = LibrarySection::all(); });
    }
    const bool attentionEmpty = m_store.needsAttention().isEmpty();
    if (attentionEmpty != m_attentionEmpty) {
        m_attentionEmpty = attentionEmpty;
        // Falls back only as the list turns empty while the attention section is shown; the list
        // refilling moves nothing.
        if (attentionEmpty && m_window.state().section == LibrarySection::attention())
            m_window.update([](PhotoWindowState& state) { state.section = LibrarySection::all(); });
    }
}

void PhotoLibraryView::openUrls(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        // URLs that are not local files are dropped.
        if (!url.isLocalFile())
            continue;
        const QString path = QDir::cleanPath(url.toLocalFile());
        // Anything whose suffix differs from the package extension is collected for import; the
        // comparison is case-sensitive.
        if (QFileInfo(path).suffix() != PhotoLibrary::packageExtension()) {
            paths.append(path);
            continue;
        }
        if (!m_store.isReady()) {
            // Only opens the library; the package itself is never imported or followed up.
            m_store.withLibrary([] {});
            continue;
        }
        // A package that is the open library does nothing; any other raises the alert, and a later
        // one replaces its message.
        if (!m_store.storageStatus().isLibrary(path))
            setOtherLibrary(path);
    }
    if (paths.isEmpty())
        return;
    // The guard makes a callback that runs after this view is destroyed do nothing.
    QPointer<PhotoLibraryView> self = this;
    m_store.withLibrary([self, paths] {
        if (self)
            self->importFiles(paths);
    });
}

void PhotoLibraryView::importFiles(const QStringList& paths)
{
    const QList<PhotoImport> items = PhotoImport::files(paths);
    // When no importable items come out of the paths, nothing is asked of the store.
    if (items.isEmpty())
        return;
    // The completion reaches the window state only while it still exists, and then shows the ids
    // that were added.
    QPointer<PhotoWindowBinding> window = &m_window;
    const std::optional<OperationHandle> handle
        = m_store.importPhotos(items, std::nullopt, [window](const QList<QUuid>& ids) {
              if (window)
                  window->update([&ids](PhotoWindowState& state) { state.showAdded(ids); });
          });
    // Refused (another operation runs): the store's notice says why, as for a refused drop.
    if (!handle)
        m_store.setNotice(m_store.cannotAddNotice());
}

void PhotoLibraryView::setOtherLibrary(const std::optional<QString>& path)
{
    m_otherLibrary = path;
    // Clearing the path closes any alert; the pointer is cleared before close, so the finished
    // handler finds a different box and returns.
    if (!path) {
        if (m_otherLibraryAlert) {
            QMessageBox* closing = m_otherLibraryAlert;
            m_otherLibraryAlert = nullptr;
            closing->close();
            closing->deleteLater();
        }
        return;
    }
    // An alert already up is reused with the new message rather than stacked.
    if (m_otherLibraryAlert) {
        m_otherLibraryAlert->setInformativeText(otherLibraryMessage(*path));
        return;
    }
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("corvia.other-library"));
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(otherLibraryTitle());
    box->setText(otherLibraryTitle());
    box->setInformativeText(otherLibraryMessage(*path));
    QPushButton* show = box->addButton(showLibraryTitle(), QMessageBox::ActionRole);
    show->setObjectName(QStringLiteral("corvia.other-library.show-in-finder"));
    // OK is both default and escape button, so Return and Escape dismiss without revealing.
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    ok->setObjectName(QStringLiteral("corvia.other-library.ok"));
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    // Window modal and opened without blocking; the result arrives through finished.
    box->setWindowModality(Qt::WindowModal);
    m_otherLibraryAlert = box;
    connect(box, &QDialog::finished, this, [this, box, show] {
        if (m_otherLibraryAlert != box)
            return;
        // The folder shown is always the open library's, never the package that was opened.
        if (box->clickedButton() == show) {
            if (const std::optional<QString>& library = m_store.storageStatus().library)
                m_services.reveal(*library);
        }
        // The pointer is cleared first, so the call below only resets the stored path and closes
        // nothing twice.
        m_otherLibraryAlert = nullptr;
        box->deleteLater();
        setOtherLibrary(std::nullopt);
    });
    box->open();
}

} // namespace corvia
