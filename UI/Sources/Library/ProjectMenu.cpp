/*
 * Builds a photo card's context menu. Each item gets a symbol icon when one exists and a lambda
 * that reads its targets again when it runs. The store and the binding are held as guarded
 * pointers, so every action checks them first and does nothing once either is gone. Titles carry
 * the target count taken at construction.
 */
#include "ProjectMenu.h"

#include "CommandRules.h"
#include "ExportPhotosButton.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "SystemSymbol.h"

#include <QIcon>

namespace corvia {

namespace {

constexpr int symbolSize = 16;

} // namespace

ProjectMenu::ProjectMenu(PhotoStore& store, PhotoWindowBinding& window, const QUuid& project,
    std::function<void(const QUuid&)> openWindow, bool supportsMultipleWindows, QWidget* parent)
    : QMenu(parent)
    , m_store(&store)
    , m_window(&window)
    , m_project(project)
{
    // Counted once, for the titles: with three selected photos including this one, Copy reads
    // "Copy 3 Photos" even if the selection changes before an item runs.
    const qsizetype count = targets().size();

    addItem(QStringLiteral("Open"), QStringLiteral("slider.horizontal.3"), [this] {
        if (m_window)
            m_window->update([this](PhotoWindowState& state) { state.open(m_project); });
    });
    if (supportsMultipleWindows)
        addItem(QStringLiteral("Open in New Window"), QStringLiteral("macwindow.badge.plus"),
            [this, openWindow = std::move(openWindow)] {
                if (openWindow)
                    openWindow(m_project);
            });
    addSeparator();

    QAction* copy = addItem(countedTitle(QStringLiteral("Copy"), QStringLiteral("Copy %lld Photos"), count),
        QStringLiteral("doc.on.doc"), [this] {
            // Runs on while the menu goes away; the store reports a failure itself.
            if (m_store)
                m_store->copyPhotos(targets());
        });
    copy->setObjectName(QStringLiteral("corvia.menu.copy"));
    // Decided once, when the menu is built, from the right-clicked photo alone.
    if (canCopyEdits(store, { project }))
        addItem(QStringLiteral("Copy Edits"), QStringLiteral("wand.and.stars"), [this] {
            if (!m_store)
                return;
            if (std::optional<PhotoProject> photo = m_store->project(m_project))
                m_store->setCopiedEdits(photo->edit.recipe);
        });
    // Decided from the targets at construction. When the item runs, it reads the copied edits and
    // the targets again and does nothing when either is empty.
    if (canPasteEdits(store, targets()))
        addItem(countedTitle(QStringLiteral("Paste Edits"), QStringLiteral("Paste Edits to %lld Photos"), count),
            QStringLiteral("wand.and.stars.inverse"), [this] {
                if (!m_store)
                    return;
                const std::optional<EditRecipe> copied = m_store->copiedEdits();
                const QSet<QUuid> ids = targets();
                if (copied && !ids.isEmpty())
                    m_store->edit(ids, RecipeChange::replace(*copied));
            });
    addSeparator();

    addItem(ExportPhotosButton::title(count), ExportPhotosButton::symbolName(), [this] {
        if (m_window)
            m_window->update(
                [this](PhotoWindowState& state) { state.sheet = WindowSheet { WindowSheet::Export { targets() } }; });
    });
    addItem(countedTitle(QStringLiteral("Delete"), QStringLiteral("Delete %lld Photos"), count),
        QStringLiteral("trash"), [this] {
            if (m_window)
                m_window->update([this](PhotoWindowState& state) { state.deleting = targets(); });
        });
}

QSet<QUuid> ProjectMenu::targets() const
{
    // Right-clicking a card outside the selection acts on that photo alone and never on the
    // selected ones. Without a window, the photo alone is used too.
    if (m_window && m_window->state().selection.contains(m_project))
        return m_window->state().selection;
    return { m_project };
}

QString ProjectMenu::countedTitle(const QString& single, const QString& counted, qsizetype count)
{
    if (count < 2)
        return single;
    QString title = counted;
    // Counts of zero and one give the plain title. Every %lld is replaced, so "Delete %lld Photos"
    // with 4 gives "Delete 4 Photos".
    return title.replace(QStringLiteral("%lld"), QString::number(count));
}

QAction* ProjectMenu::addItem(const QString& title, const QString& symbol, std::function<void()> action)
{
    QAction* item = addAction(title);
    // Without a known symbol, the item shows its title alone. The icon is drawn in the menu's text
    // colour at its device pixel ratio.
    if (InterfaceComponents::SystemSymbol::exists(symbol))
        item->setIcon(
            QIcon(InterfaceComponents::SystemSymbol::pixmap(symbol, symbolSize, palette().color(QPalette::WindowText),
                InterfaceComponents::SystemSymbol::Weight::regular, layoutDirection(), devicePixelRatio())));
    // The menu is the connection's context, so the action is disconnected when the menu is
    // destroyed.
    connect(item, &QAction::triggered, this, std::move(action));
    return item;
}

} // namespace corvia
