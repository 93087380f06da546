/*
 * Builds the menu actions shared by the application's windows, keeps their enabled state,
 * visibility and text in step with the focused window and the photo store, and carries out each
 * command. The constructor creates every action once through make, which records it by identifier;
 * populate then fills the menus of each bar it is given with those same QAction objects. refresh
 * takes an Inputs snapshot of the followed window binding, the key editor session and the store,
 * and sets every item from it; it runs on store signals, on the followed window's state changes,
 * on focus changes through a zero-delay single-shot timer, and before any menu opens. Many
 * commands do not change photos themselves: they set a flag or sheet in the window state through
 * the binding, or queue a step on the editor session. Each command checks its conditions again
 * when triggered, so a stale enabled state cannot make it act.
 */
#include "PhotoCommands.h"

#include "BuildInformation.h"
#include "CommandRules.h"
#include "EditActions.h"
#include "EditorSession.h"
#include "EditorTool.h"
#include "ExportPhotosButton.h"
#include "FocusedValues.h"
#include "PhotoEditorWindow.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "RegularLibraryView.h"
#include "TextStepRouting.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTimer>
#include <QWindow>

#include <optional>

namespace corvia {

namespace {

// An unset std::function is skipped, so an item whose service the host did not supply does nothing
// when triggered.
void callService(const std::function<void()>& service)
{
    if (service)
        service();
}

// Zero and one both give the singular; two or more give the plural, with %1 filled only if
// present. For example, 3 with "Delete %1 Photos" gives "Delete 3 Photos", and 3 with "Remove
// Backgrounds" gives that text unchanged.
QString counted(qsizetype count, const QString& singular, const QString& plural)
{
    if (count < 2)
        return singular;
    return plural.contains(QLatin1String("%1")) ? plural.arg(count) : plural;
}

// The sidebar column of the active library window, or null in any other window.
QWidget* keySidebar()
{
    // Null when the active window holds no library view; an empty splitter also returns null, so
    // widget(0) is never asked for a column that is not there.
    RegularLibraryView* layout = RegularLibraryView::inWindow(QApplication::activeWindow());
    if (!layout || layout->splitter()->count() == 0)
        return nullptr;
    return layout->splitter()->widget(0);
}

QString sidebarTitle(const QWidget* sidebar)
{
    // A null sidebar gets "Hide Sidebar", the same as a shown one; refresh disables the item in
    // that case.
    return sidebar && sidebar->isHidden() ? QStringLiteral("Show Sidebar") : QStringLiteral("Hide Sidebar");
}

} // namespace

// What the rules read, taken from the registry and the store at one moment.
struct PhotoCommands::Inputs {
    // Null when no photo window is followed; inputs() then leaves every field below it empty, so a
    // set openPhoto, shownTemplate, targets or selection implies a non-null binding.
    PhotoWindowBinding* binding = nullptr;
    // A strong reference taken from the weak key editor, keeping the session alive while the
    // snapshot is used; null when no editor is key or it is gone.
    std::shared_ptr<EditorSession> editor;
    // The project at the last entry of the window's path; empty when the path is empty or the
    // store has no such project.
    std::optional<PhotoProject> openPhoto;
    std::optional<PhotoTemplate> shownTemplate;
    // The window state's targets, which most commands act on; selection is kept apart for Edit
    // Photo and the template commands.
    QSet<QUuid> targets;
    QSet<QUuid> selection;

    bool hasWindow() const { return binding != nullptr; }
};

QString PhotoCommands::supportAddress()
{
    // Converted with an explicit length, so the build string needs no terminating NUL.
    const std::string_view address = Platform::BuildInformation::supportAddress;
    return QString::fromUtf8(address.data(), qsizetype(address.size()));
}

QUrl PhotoCommands::supportLink()
{
    QUrl link;
    link.setScheme(QStringLiteral("mailto"));
    link.setPath(supportAddress());
    // The query is given already percent-encoded and set in StrictMode.
    link.setQuery(QStringLiteral("subject=Corvia%20beta"), QUrl::StrictMode);
    return link;
}

// Zero and one have their own wording; 4 gives "Apply Template to 4 Selected Photos". Built with 0
// and retitled by refresh from the selection size.
QString PhotoCommands::applyTemplateTitle(qsizetype count)
{
    if (count == 0)
        return QStringLiteral("Apply Template to Selected Photos");
    if (count == 1)
        return QStringLiteral("Apply Template to Selected Photo");
    return QStringLiteral("Apply Template to %1 Selected Photos").arg(count);
}

PhotoCommands::PhotoCommands(FocusedValues& focused, PhotoStore& store, PhotoCommandServices services, QObject* parent)
    : QObject(parent)
    , m_focused(focused)
    , m_store(store)
    , m_services(std::move(services))
    , m_editActions(new InterfaceComponents::EditActions(this))
{
    // The actions must exist before anything connects to refresh, because refresh looks each item
    // up by identifier and uses it without a null check.
    buildActions();

    // A change of focused values may mean a different window, editor or binding to follow.
    connect(&m_focused, &FocusedValues::changed, this, &PhotoCommands::followWindow);
    // Each store signal that can change a rule's answer triggers a full refresh.
    for (auto signal : { &PhotoStore::libraryChanged, &PhotoStore::isReadyChanged, &PhotoStore::isBusyChanged,
             &PhotoStore::copiedEditsChanged, &PhotoStore::documentsAccessChanged })
        connect(&m_store, signal, this, &PhotoCommands::refresh);
    // The standard Undo and Redo, and the sidebar item, follow the focus widget and window. The
    // focus moves in bursts, and often while a widget is being destroyed (a control that held it
    // gives it up in its destructor), so these refreshes wait for the event loop and run once.
    m_focusRefresh.setSingleShot(true);
    m_focusRefresh.setInterval(0);
    connect(&m_focusRefresh, &QTimer::timeout, this, &PhotoCommands::refresh);
    // start() on a timer that is already running restarts it, so a burst of focus changes gives
    // one refresh after the event loop settles.
    connect(qApp, &QApplication::focusChanged, &m_focusRefresh, qOverload<>(&QTimer::start));
    // Filtering the whole application lets eventFilter see the ShortcutOverride of any focused
    // widget before Qt matches shortcuts.
    qApp->installEventFilter(this);
    // Picks up the window that is focused now and runs the first refresh.
    followWindow();
}

namespace {

// What a photo command's key does while a text field has the keyboard.
enum class InTextField {
    // The field's own undo and redo are reached through the item.
    routed,
    // The key edits text (Ctrl+Backspace deletes a word): the field keeps it.
    yields,
    // Any other key: the command acts, even where the desktop's key scheme gives the field a
    // use for it (Ctrl+E moves to the end of the line on X11).
    acts,
};

// Only undo, redo and delete have their own treatment; every other photo command acts.
InTextField inTextField(const QString& identifier)
{
    if (identifier == QLatin1String("corvia.command.undo") || identifier == QLatin1String("corvia.command.redo"))
        return InTextField::routed;
    if (identifier == QLatin1String("corvia.command.delete"))
        return InTextField::yields;
    return InTextField::acts;
}

} // namespace

// Qt sends ShortcutOverride to the focus widget first: accepting it hands the key to the widget as
// a key press, while leaving it unaccepted lets a matching shortcut fire. Returning true filters
// the event out, so the text field never sees the override and cannot claim the key. Only widgets
// that textTarget accepts are handled.
bool PhotoCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType()
        || !textTarget(static_cast<QWidget*>(watched)))
        return false;
    // Only a single key combination is compared, so a multi-key shortcut never matches here.
    const QKeySequence keys(static_cast<QKeyEvent*>(event)->keyCombination());
    for (QAction* action : std::as_const(m_actions)) {
        const QString& identifier = action->objectName();
        // The menu.* items, such as the standard Undo and Cut, are left to Qt's own handling.
        if (!identifier.startsWith(QLatin1String("corvia.command.")) || action->shortcut() != keys)
            continue;
        switch (inTextField(identifier)) {
        case InTextField::routed:
            // Left to the field's handling; if the shortcut fires instead, step first offers the
            // request to the field through sendTextStep.
            return false;
        case InTextField::yields:
            // Accepting the override makes the key reach the field as an ordinary key press.
            event->accept();
            return false;
        case InTextField::acts:
            // Kept from the field, the override stays unaccepted and the shortcut runs. A
            // command that cannot act now leaves the key to the field.
            if (action->isEnabled())
                return true;
            // A disabled command gives the key to the field rather than swallowing it with no
            // effect.
            event->accept();
            return false;
        }
    }
    return false;
}

PhotoCommands::~PhotoCommands() = default;

QAction* PhotoCommands::make(const QString& identifier, const QString& text, std::function<void()> trigger)
{
    // Parented to this object, so it is destroyed with it.
    auto* action = new QAction(text, this);
    // The identifier as objectName is what eventFilter and inTextField read; inserting a repeated
    // identifier would replace the earlier map entry.
    action->setObjectName(identifier);
    connect(action, &QAction::triggered, this, [trigger = std::move(trigger)] { trigger(); });
    m_actions.append(action);
    m_byIdentifier.insert(identifier, action);
    return action;
}

// A null entry in a menu list stands for a separator: populate turns it into addSeparator, and
// refresh never looks one up.
QAction* PhotoCommands::separator()
{
    return nullptr;
}

void PhotoCommands::buildActions()
{
    // Returns the action so each make call can be chained onto a list in one expression.
    const auto withShortcut = [](QAction* action, const QKeySequence& keys) {
        action->setShortcut(keys);
        return action;
    };

    // File.
    m_file << withShortcut(make(QStringLiteral("corvia.menu.new-window"), QStringLiteral("New Window"),
                               [this] { callService(m_services.newWindow); }),
        QKeySequence(Qt::CTRL | Qt::Key_N));
    m_file << separator();
    m_file << withShortcut(make(QStringLiteral("corvia.command.import"), QStringLiteral("Import Photos\u2026"),
                               [this] { chooseFiles(false); }),
        QKeySequence(Qt::CTRL | Qt::Key_O));
    m_file << withShortcut(make(QStringLiteral("corvia.command.photos"), QStringLiteral("Choose from Pictures\u2026"),
                               [this] { chooseFiles(true); }),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    m_file << separator();
    m_file << make(QStringLiteral("corvia.command.rename"), QStringLiteral("Rename\u2026"), [this] { rename(); });
    m_file << withShortcut(
        make(QStringLiteral("corvia.command.export"), ExportPhotosButton::title(0), [this] { exportTargets(); }),
        QKeySequence(Qt::CTRL | Qt::Key_E));
    m_file << separator();
    m_file << withShortcut(make(QStringLiteral("corvia.menu.settings"), QStringLiteral("Settings\u2026"),
                               [this] { callService(m_services.openSettings); }),
        QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_file << separator();
    // Without a host service, the active window is closed; with no active window nothing happens.
    m_file << withShortcut(make(QStringLiteral("corvia.menu.close-window"), QStringLiteral("Close Window"),
                               [this] {
                                   if (m_services.closeWindow)
                                       m_services.closeWindow();
                                   else if (QWidget* key = QApplication::activeWindow())
                                       key->close();
                               }),
        QKeySequence(Qt::CTRL | Qt::Key_W));
    m_file << withShortcut(make(QStringLiteral("corvia.menu.quit"), QStringLiteral("Quit"),
                               [this] {
                                   // The fallback closes every window first, giving each its close
                                   // event, before leaving the event loop.
                                   if (m_services.quit) {
                                       m_services.quit();
                                   } else {
                                       QApplication::closeAllWindows();
                                       QApplication::quit();
                                   }
                               }),
        QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Edit: the standard undo group for the focus widget, then the editor's, of which one is
    // shown at a time.
    m_edit << withShortcut(make(QStringLiteral("corvia.menu.undo"), QStringLiteral("Undo"),
                               [] { sendTextStep(QApplication::focusWidget(), TextStep::undo); }),
        QKeySequence(Qt::CTRL | Qt::Key_Z));
    // The standard pair goes to the focus widget's text history; sendTextStep receives a null
    // widget when nothing has focus.
    m_edit << withShortcut(make(QStringLiteral("corvia.menu.redo"), QStringLiteral("Redo"),
                               [] { sendTextStep(QApplication::focusWidget(), TextStep::redo); }),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // Same keys as the standard pair; refresh makes only one pair visible and enabled at a time,
    // and placeUndoGroup keeps only that pair in the menu.
    m_edit << withShortcut(make(QStringLiteral("corvia.command.undo"), QStringLiteral("Undo"), [this] { undo(); }),
        QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_edit << withShortcut(make(QStringLiteral("corvia.command.redo"), QStringLiteral("Redo"), [this] { redo(); }),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    m_edit << separator();
    m_edit << withShortcut(make(QStringLiteral("corvia.menu.cut"), QStringLiteral("Cut"),
                               [] {
                                   // The cut slot is called by name, only on a widget textTarget
                                   // recognises.
                                   if (QWidget* focus = textTarget(QApplication::focusWidget()))
                                       QMetaObject::invokeMethod(focus, "cut");
                               }),
        QKeySequence::Cut);
    // The shared copy, paste and select-all actions keep their own triggers and shortcuts;
    // registering them here lets populate, action() and refresh treat them like made actions.
    for (QAction* standard : { m_editActions->copy(), m_editActions->paste(), m_editActions->selectAll() }) {
        // The shared Edit actions carry no identifier of their own.
        const QString name = standard == m_editActions->copy() ? QStringLiteral("corvia.menu.copy")
            : standard == m_editActions->paste()               ? QStringLiteral("corvia.menu.paste")
                                                               : QStringLiteral("corvia.menu.select-all");
        // These names lack the command prefix, so eventFilter ignores their keys.
        standard->setObjectName(name);
        m_actions.append(standard);
        m_byIdentifier.insert(name, standard);
        m_edit << standard;
    }
    m_edit << separator();
    m_edit << withShortcut(
        make(QStringLiteral("corvia.command.copy-edits"), QStringLiteral("Copy Edits"), [this] { copyEdits(); }),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    m_edit << withShortcut(
        make(QStringLiteral("corvia.command.paste-edits"), QStringLiteral("Paste Edits"), [this] { pasteEdits(); }),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    m_edit << separator();
    // Ctrl+Backspace is the one command key that a text field keeps, through InTextField::yields.
    m_edit << withShortcut(
        make(QStringLiteral("corvia.command.delete"), QStringLiteral("Delete Photo"), [this] { deleteTargets(); }),
        QKeySequence(Qt::CTRL | Qt::Key_Backspace));

    // Image.
    m_image << make(QStringLiteral("corvia.command.edit"), QStringLiteral("Edit Photo"), [this] { editPhoto(); });
    // Distinct from the menu.new-window item: this one opens the single target photo, that one
    // calls the host's newWindow service.
    m_image << make(QStringLiteral("corvia.command.new-window"), QStringLiteral("Open in New Window"),
        [this] { openInNewWindow(); });
    m_image << separator();
    m_image << withShortcut(make(QStringLiteral("corvia.command.remove-background"),
                                QStringLiteral("Remove Background"), [this] { removeBackground(); }),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    m_image << withShortcut(make(QStringLiteral("corvia.command.compare"), QStringLiteral("Compare with Original"),
                                [this] { toggleCompare(); }),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
    m_image << separator();
    m_image << make(QStringLiteral("corvia.command.save-template"), QStringLiteral("Save Look as Template\u2026"),
        [this] { saveTemplate(); });
    m_image << separator();
    m_image << make(
        QStringLiteral("corvia.command.template.apply"), applyTemplateTitle(0), [this] { applyTemplate(); });
    m_image << make(QStringLiteral("corvia.command.template.new-photos"), QStringLiteral("Use Template for New Photos"),
        [this] { toggleNewPhotos(); });
    m_image << make(QStringLiteral("corvia.command.template.rename"), QStringLiteral("Rename Template\u2026"),
        [this] { renameTemplate(); });
    m_image << make(QStringLiteral("corvia.command.template.delete"), QStringLiteral("Delete Template"),
        [this] { deleteTemplate(); });

    // View.
    m_view << withShortcut(
        make(QStringLiteral("corvia.menu.sidebar"), QStringLiteral("Hide Sidebar"), [this] { toggleSidebar(); }),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    m_view << separator();
    // One item per EditorTool case; refresh rebuilds the same identifier from toString to find
    // each item, so the two spellings must stay equal.
    for (EditorTool tool : Platform::allCases<EditorTool>()) {
        QAction* item
            = make(QStringLiteral("corvia.command.tool.") + Platform::toString(tool), title(tool), [this, tool] {
                  // Read at trigger time; with no window or no open photo the key does nothing.
                  const Inputs now = inputs();
                  if (now.hasWindow() && now.openPhoto)
                      now.binding->update([tool](PhotoWindowState& state) { state.tool = tool; });
              });
        // Built from the tool's shortcut string, so a tool whose string is empty gets only
        // "Ctrl+".
        item->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + shortcut(tool)));
        m_view << item;
    }
    m_view << separator();
    m_view << withShortcut(make(QStringLiteral("corvia.command.inspector"), QStringLiteral("Hide Inspector"),
                               [this] { toggleInspector(); }),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));

    // Help.
    m_help << make(QStringLiteral("corvia.command.email"), QStringLiteral("Email Corvia Team\u2026"), [this] {
        // A host that supplies openUrl handles the support link itself; otherwise the desktop's
        // default handler opens it.
        if (m_services.openUrl)
            m_services.openUrl(supportLink());
        else
            QDesktopServices::openUrl(supportLink());
    });
    m_help << separator();
    m_help << make(QStringLiteral("corvia.menu.about"), QStringLiteral("About Corvia"),
        [this] { callService(m_services.showAbout); });
}

// May be called for several bars; each gets new QMenu objects holding the same actions, so an
// action's state changes show in every bar at once.
void PhotoCommands::populate(QMenuBar* bar)
{
    Q_ASSERT(bar);
    const auto addMenu = [this, bar](const QString& identifier, const QString& title, const QList<QAction*>& items) {
        QMenu* menu = bar->addMenu(title);
        menu->setObjectName(identifier);
        for (QAction* item : items) {
            if (item)
                menu->addAction(item);
            else
                menu->addSeparator();
        }
        // Both refreshes run before the menu opens, so its texts and states are current even when
        // no signal has fired since the last change.
        connect(menu, &QMenu::aboutToShow, this, &PhotoCommands::refresh);
        connect(menu, &QMenu::aboutToShow, m_editActions, &InterfaceComponents::EditActions::refresh);
        // QPointer entries of destroyed menus are nulled; dropping them first keeps the list from
        // filling with dead entries.
        m_menus.removeAll(nullptr);
        m_menus.append(menu);
        return menu;
    };
    addMenu(QStringLiteral("corvia.menu.file"), QStringLiteral("File"), m_file);
    addMenu(QStringLiteral("corvia.menu.edit"), QStringLiteral("Edit"), m_edit);
    addMenu(QStringLiteral("corvia.menu.image"), QStringLiteral("Image"), m_image);
    addMenu(QStringLiteral("corvia.menu.view"), QStringLiteral("View"), m_view);
    QMenu* help = addMenu(QStringLiteral("corvia.menu.help"), QStringLiteral("Help"), m_help);
    // Help actions added earlier through addHelpAction go into this bar's Help menu too; destroyed
    // ones are skipped.
    for (const QPointer<QAction>& extra : std::as_const(m_extraHelp))
        if (extra)
            help->addAction(extra);
    m_helpMenus.removeAll(nullptr);
    m_helpMenus.append(help);
    // Sets the new menus' states and lets placeUndoGroup put the right Undo pair into the new Edit
    // menu.
    refresh();
}

// Kept as a guarded pointer for bars populated later, and added now to every Help menu that still
// exists.
void PhotoCommands::addHelpAction(QAction* action)
{
    Q_ASSERT(action);
    m_extraHelp.append(action);
    for (const QPointer<QMenu>& menu : std::as_const(m_helpMenus))
        if (menu)
            menu->addAction(action);
}

QAction* PhotoCommands::action(const QString& identifier) const
{
    // Null for an identifier that was never registered.
    return m_byIdentifier.value(identifier);
}

void PhotoCommands::followWindow()
{
    // An open menu takes the focus window on some platforms (X11 among them); it is part of the
    // window it was opened from, so the values of that window stay the key ones until another
    // real window becomes key. Without this every item would be disabled while its menu is open.
    const QWindow* focus = QGuiApplication::focusWindow();
    // Popup and tool-tip windows count as a menu holding the focus; in that case the followed
    // window and editor stay as they were.
    const bool menuFocused = focus && (focus->type() == Qt::Popup || focus->type() == Qt::ToolTip);
    if (!menuFocused) {
        // A weak reference: inputs() locks it each time and gets null once the session is gone.
        m_keyEditor = m_focused.photoEditor();
        PhotoWindowBinding* binding = m_focused.photoWindow();
        // Only a change of binding reconnects; every connection from the old binding to this
        // object is dropped, so only the followed window's state changes trigger refresh.
        if (binding != m_followed) {
            if (m_followed)
                disconnect(m_followed, nullptr, this, nullptr);
            m_followed = binding;
            if (binding)
                connect(binding, &PhotoWindowBinding::stateChanged, this, &PhotoCommands::refresh);
        }
        // A single-photo window presents neither the file importer nor the photo picker, so
        // the import items would set a flag nobody reads.
        m_followedIsPhotoWindow = qobject_cast<PhotoEditorWindow*>(m_focused.photoWindowWidget()) != nullptr;
    }
    // Runs even while a menu is focused, since focus changes alone can change the text items.
    refresh();
}

// Called from refresh with whether an editor is key; each Edit menu in any bar is fixed up the
// same way.
void PhotoCommands::placeUndoGroup(bool editorGroup)
{
    // A menu lists its hidden items to assistive technology too, so a screen reader would find
    // two Undo and two Redo items. Only the shown group stays in the menu, at the same place.
    const std::pair<const char*, const char*> pairs[] = {
        { "corvia.menu.undo", "corvia.command.undo" },
        { "corvia.menu.redo", "corvia.command.redo" },
    };
    for (const QPointer<QMenu>& menu : std::as_const(m_menus)) {
        if (!menu || menu->objectName() != QLatin1String("corvia.menu.edit"))
            continue;
        for (const auto& [standard, editor] : pairs) {
            // The pair's shown item is inserted at the other's place, then the other is removed,
            // so the menu position stays the same.
            QAction* shown = m_byIdentifier.value(QLatin1String(editorGroup ? editor : standard));
            QAction* other = m_byIdentifier.value(QLatin1String(editorGroup ? standard : editor));
            // After a swap only one item of each pair is in the menu; when the other is absent the
            // right one is already there, and skipping keeps it from being added twice.
            if (!menu->actions().contains(other))
                continue;
            menu->insertAction(other, shown);
            menu->removeAction(other);
        }
    }
}

PhotoCommands::Inputs PhotoCommands::inputs() const
{
    Inputs now;
    now.binding = m_followed;
    // Null when no editor is key or the session has been destroyed.
    now.editor = m_keyEditor.lock();
    // Without a window only the editor field can be set.
    if (!now.binding)
        return now;
    const PhotoWindowState& state = now.binding->state();
    // The last path entry is the photo opened in the window; an empty path leaves openPhoto empty.
    if (!state.path.isEmpty())
        now.openPhoto = m_store.project(state.path.last());
    // Stays empty when the shown template is no longer in the store.
    if (const std::optional<QUuid> shown = state.shownTemplate())
        now.shownTemplate = m_store.photoTemplate(*shown);
    now.targets = state.targets();
    now.selection = state.selection;
    return now;
}

// Every rule here is meant to match the check its command makes when triggered; changing one
// without the other lets an enabled item do nothing, or a key act on what the menu shows as
// disabled.
void PhotoCommands::refresh()
{
    const Inputs now = inputs();
    // Idle means the library is ready and no store work is running; most changing commands require
    // it.
    const bool idle = m_store.isReady() && !m_store.isBusy();
    const qsizetype count = now.targets.size();
    const bool hasTargets = count > 0;
    const PhotoWindowState* state = now.hasWindow() ? &now.binding->state() : nullptr;

    // The identifier must be registered, since the item is used without a null check; the text
    // changes only when one is given.
    const auto set = [this](const char* identifier, bool enabled, const std::optional<QString>& text = {}) {
        QAction* item = m_byIdentifier.value(QLatin1String(identifier));
        item->setEnabled(enabled);
        if (text)
            item->setText(*text);
    };

    // File.
    const bool canImport = now.hasWindow() && m_store.canAddPhotos() && !m_followedIsPhotoWindow;
    set("corvia.command.import", canImport);
    set("corvia.command.photos", canImport);
    set("corvia.command.rename", now.openPhoto && idle);
    set("corvia.command.export", hasTargets && idle, ExportPhotosButton::title(count));
    set("corvia.menu.new-window", bool(m_services.newWindow));
    set("corvia.menu.settings", bool(m_services.openSettings));

    // Edit: the editor's group replaces the standard one while an editor is focused.
    const bool editorGroup = now.editor != nullptr;
    // Decides whether the standard Undo, Redo and Cut can act on the focus widget.
    const bool textFocused = textTarget(QApplication::focusWidget()) != nullptr;
    // The standard pair shows only without a key editor, and acts only when a text widget has
    // focus.
    for (const char* identifier : { "corvia.menu.undo", "corvia.menu.redo" }) {
        QAction* item = m_byIdentifier.value(QLatin1String(identifier));
        item->setVisible(!editorGroup);
        item->setEnabled(!editorGroup && textFocused);
    }
    // The editor pair is enabled with an open photo even when no step is available; step beeps in
    // that case.
    for (const char* identifier : { "corvia.command.undo", "corvia.command.redo" }) {
        QAction* item = m_byIdentifier.value(QLatin1String(identifier));
        item->setVisible(editorGroup);
        item->setEnabled(editorGroup && now.openPhoto.has_value());
    }
    // Runs after visibility is set, so the menu holds exactly the pair just made visible.
    placeUndoGroup(editorGroup);
    set("corvia.menu.cut", textFocused);
    set("corvia.command.copy-edits", canCopyEdits(m_store, now.targets));
    set("corvia.command.paste-edits", canPasteEdits(m_store, now.targets),
        counted(count, QStringLiteral("Paste Edits"), QStringLiteral("Paste Edits to %1 Photos")));
    set("corvia.command.delete", hasTargets && idle,
        counted(count, QStringLiteral("Delete Photo"), QStringLiteral("Delete %1 Photos")));

    // Image.
    set("corvia.command.edit", state && state->path.isEmpty() && state->selection.size() == 1);
    set("corvia.command.new-window", count == 1);
    set("corvia.command.remove-background", hasTargets && idle,
        counted(count, QStringLiteral("Remove Background"), QStringLiteral("Remove Backgrounds")));
    set("corvia.command.compare", now.openPhoto && state && !isBrush(state->tool),
        state && state->showsOriginal ? QStringLiteral("Hide Original") : QStringLiteral("Compare with Original"));
    set("corvia.command.save-template", count == 1 && idle);
    // The template's id, or empty when none is shown; the template items below all test it first.
    const std::optional<QUuid> shownId
        = now.shownTemplate ? std::optional<QUuid>(now.shownTemplate->id) : std::optional<QUuid>();
    set("corvia.command.template.apply", shownId && canApply(m_store, *shownId, now.selection),
        applyTemplateTitle(now.selection.size()));
    set("corvia.command.template.new-photos", shownId && canChangeTemplate(m_store, *shownId),
        shownId && usesForNewPhotos(m_store, *shownId) ? QStringLiteral("Stop Using Template for New Photos")
                                                       : QStringLiteral("Use Template for New Photos"));
    set("corvia.command.template.rename", shownId.has_value());
    set("corvia.command.template.delete", shownId && canChangeTemplate(m_store, *shownId));

    // View.
    QWidget* sidebar = keySidebar();
    set("corvia.menu.sidebar", sidebar != nullptr, sidebarTitle(sidebar));
    // Tool items act only on an open photo, which is the same test their trigger makes.
    for (EditorTool tool : Platform::allCases<EditorTool>())
        m_byIdentifier.value(QStringLiteral("corvia.command.tool.") + Platform::toString(tool))
            ->setEnabled(now.openPhoto.has_value());
    set("corvia.command.inspector", state != nullptr,
        state && !state->showsInspector() ? QStringLiteral("Show Inspector") : QStringLiteral("Hide Inspector"));

    // Help.
    set("corvia.menu.about", bool(m_services.showAbout));
}

// A host-supplied beep replaces the platform one.
void PhotoCommands::beep()
{
    if (m_services.beep)
        m_services.beep();
    else
        QApplication::beep();
}

void PhotoCommands::undo()
{
    // Both directions share step, which decides between the text history and the photo's.
    step(StepDirection::undo);
}

void PhotoCommands::redo()
{
    step(StepDirection::redo);
}

// A focused text field takes the request first; otherwise the open photo's history is stepped
// through the key editor session.
void PhotoCommands::step(StepDirection direction)
{
    // Text being edited takes the request with its own history.
    if (sendTextStep(QApplication::focusWidget(), direction == StepDirection::undo ? TextStep::undo : TextStep::redo))
        return;
    const Inputs now = inputs();
    // Stepping a photo needs both an open photo and a session to queue on; without them the
    // request only beeps.
    if (!now.openPhoto || !now.editor) {
        beep();
        return;
    }
    const PhotoProject& photo = *now.openPhoto;
    // Undo is also available when the editor's draft differs from the stored recipe with an empty
    // history, since the unsaved draft can be undone; redo needs a non-empty redo history.
    const bool available = direction == StepDirection::undo
        ? !photo.undoHistory.isEmpty() || now.editor->draft() != photo.edit.recipe
        : !photo.redoHistory.isEmpty();
    if (!m_store.isReady() || m_store.isBusy() || !available) {
        beep();
        return;
    }
    // The step goes through the session's queue, after its pending commit and edits; only the
    // photo's id is kept, the photo is looked up again when the step runs.
    PhotoStore* store = &m_store;
    // Only the id is captured, so the queued step cannot act on a stale copy of the project.
    const QUuid id = photo.id;
    if (direction == StepDirection::undo)
        now.editor->perform([store, id] { return store->undo(id); });
    else
        now.editor->perform([store, id] { return store->redo(id); });
}

void PhotoCommands::chooseFiles(bool photos)
{
    const Inputs now = inputs();
    if (!now.hasWindow() || !m_store.canAddPhotos() || m_followedIsPhotoWindow)
        return;
    // Guarded because present may run later, after the binding's window is gone; it then does
    // nothing.
    QPointer<PhotoWindowBinding> binding = now.binding;
    const auto present = [binding, photos] {
        if (!binding)
            return;
        binding->update([photos](PhotoWindowState& state) {
            if (photos)
                state.choosingPhotos = true;
            else
                state.choosingFiles = true;
        });
    };
    // When the library is not ready, present is handed to the store's withLibrary, which may run
    // it later.
    if (m_store.isReady())
        present();
    else
        m_store.withLibrary(present);
}

void PhotoCommands::rename()
{
    const Inputs now = inputs();
    if (!now.openPhoto || !m_store.isReady() || m_store.isBusy())
        return;
    // The binding is non-null here, because inputs() sets openPhoto only when it has a binding.
    now.binding->update([](PhotoWindowState& state) { state.renamingPhoto = true; });
}

void PhotoCommands::exportTargets()
{
    const Inputs now = inputs();
    if (now.targets.isEmpty() || !m_store.isReady() || m_store.isBusy())
        return;
    // The sheet waits for this commit, so it exports what the editor shows.
    if (now.editor)
        now.editor->commit();
    // The sheet's targets are read inside the update, from the state as it is then.
    if (now.binding)
        now.binding->update(
            [](PhotoWindowState& state) { state.sheet = WindowSheet { WindowSheet::Export { state.targets() } }; });
}

void PhotoCommands::copyEdits()
{
    const Inputs now = inputs();
    if (!canCopyEdits(m_store, now.targets))
        return;
    // The stored recipe: changes still in an editor's draft are not part of the copy.
    if (const std::optional<PhotoProject> photo = m_store.project(*now.targets.cbegin()))
        m_store.setCopiedEdits(photo->edit.recipe);
}

void PhotoCommands::pasteEdits()
{
    const Inputs now = inputs();
    const std::optional<EditRecipe> copied = m_store.copiedEdits();
    if (!copied || now.targets.isEmpty())
        return;
    // Every target's recipe is replaced by the copied one as a single store edit.
    m_store.edit(now.targets, RecipeChange::replace(*copied));
}

void PhotoCommands::deleteTargets()
{
    const Inputs now = inputs();
    if (now.targets.isEmpty() || !m_store.isReady() || m_store.isBusy())
        return;
    // Only asks: the window's confirmation deletes.
    now.binding->update([targets = now.targets](PhotoWindowState& state) { state.deleting = targets; });
}

void PhotoCommands::editPhoto()
{
    const Inputs now = inputs();
    if (!now.hasWindow())
        return;
    const PhotoWindowState& state = now.binding->state();
    // Edit Photo works only from the grid, where no photo is open, and with exactly one photo
    // selected.
    if (!state.path.isEmpty() || state.selection.size() != 1)
        return;
    const QUuid id = *state.selection.cbegin();
    now.binding->update([id](PhotoWindowState& change) { change.open(id); });
}

void PhotoCommands::openInNewWindow()
{
    const Inputs now = inputs();
    // Needs exactly one target and a host service that opens photo windows.
    if (now.targets.size() != 1 || !m_services.openPhotoWindow)
        return;
    m_services.openPhotoWindow(*now.targets.cbegin());
}

void PhotoCommands::removeBackground()
{
    const Inputs now = inputs();
    if (now.targets.isEmpty() || !m_store.isReady() || m_store.isBusy())
        return;
    // With a photo open in an editor, the removal is queued after the session's steps by id rather
    // than applied to the targets at once.
    if (now.openPhoto && now.editor) {
        // After the session's own steps; the photo may be gone by then.
        PhotoStore* store = &m_store;
        const QUuid id = now.openPhoto->id;
        now.editor->perform([store, id] { return store->removeBackground(id); });
        return;
    }
    // A change from the default recipe: only each photo's background becomes transparent.
    EditRecipe transparent;
    transparent.background = PhotoBackground::transparent;
    // Applied to every target in one store edit.
    m_store.edit(now.targets, RecipeChange::changes(EditRecipe(), transparent));
}

void PhotoCommands::toggleCompare()
{
    const Inputs now = inputs();
    // The binding is non-null because openPhoto is set; brush tools block comparing, as in
    // refresh.
    if (!now.openPhoto || isBrush(now.binding->state().tool))
        return;
    now.binding->update([](PhotoWindowState& state) { state.showsOriginal = !state.showsOriginal; });
}

void PhotoCommands::saveTemplate()
{
    const Inputs now = inputs();
    if (now.targets.size() != 1 || !m_store.isReady() || m_store.isBusy())
        return;
    // The template takes the photo's stored look, so the editor's draft is saved first: the
    // sheet then saves the look the user sees, as the editor's own button does.
    if (now.editor)
        now.editor->commit();
    // The single target's id, taken after the commit so the sheet saves the committed look.
    const QUuid id = *now.targets.cbegin();
    now.binding->update(
        [id](PhotoWindowState& state) { state.sheet = WindowSheet { WindowSheet::SaveTemplate { id } }; });
}

void PhotoCommands::applyTemplate()
{
    const Inputs now = inputs();
    if (!now.shownTemplate || !now.hasWindow() || !canApply(m_store, now.shownTemplate->id, now.selection))
        return;
    // Acts on the raw selection, not the targets, and replaces each recipe with the template's.
    m_store.edit(now.selection, RecipeChange::replace(now.shownTemplate->recipe));
}

void PhotoCommands::toggleNewPhotos()
{
    const Inputs now = inputs();
    if (now.shownTemplate)
        corvia::toggleNewPhotos(m_store, now.shownTemplate->id);
}

void PhotoCommands::renameTemplate()
{
    const Inputs now = inputs();
    if (!now.shownTemplate)
        return;
    const QUuid id = now.shownTemplate->id;
    // The binding is non-null because shownTemplate is set only with one.
    now.binding->update(
        [id](PhotoWindowState& state) { state.sheet = WindowSheet { WindowSheet::RenameTemplate { id } }; });
}

void PhotoCommands::deleteTemplate()
{
    const Inputs now = inputs();
    if (now.shownTemplate)
        m_store.deleteTemplate(now.shownTemplate->id);
}

void PhotoCommands::toggleInspector()
{
    const Inputs now = inputs();
    if (now.hasWindow())
        now.binding->update([](PhotoWindowState& state) { state.setShowsInspector(!state.showsInspector()); });
}

void PhotoCommands::toggleSidebar()
{
    if (QWidget* sidebar = keySidebar()) {
        // Setting visible to the hidden state flips it; refresh follows at once because no
        // connected signal reports the sidebar's visibility.
        sidebar->setVisible(sidebar->isHidden());
        refresh();
    }
}

} // namespace corvia
