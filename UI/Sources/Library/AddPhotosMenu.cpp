#include "AddPhotosMenu.h"

#include "ImportReceived.h"
#include "MenuButtonAccessible.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "SystemSymbol.h"
#include "ToolbarSymbol.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <algorithm>
#include <utility>

namespace corvia {

namespace {

// Symbol size of the menu's button and items, in device-independent pixels.
constexpr int symbolSize = toolbarSymbolSize;
// The arrow that marks the button as a menu, and its distance from the button's right edge;
// the title keeps clear of both.
constexpr int arrowWidth = 8;
constexpr int arrowMargin = 8;
constexpr int indicatorWidth = arrowWidth + arrowMargin - 2;

struct Item {
    const char* text;
    const char* symbol;
    const char* identifier;
};
const Item items[] = {
    { "Choose from Pictures…", "photo.on.rectangle", "corvia.import.photos" },
    { "Import from Files…", "folder", "corvia.import.files" },
    { "Paste", "doc.on.clipboard", "corvia.import.paste" },
};

} // namespace

AddPhotosMenu::AddPhotosMenu(PhotoStore& store, PhotoWindowBinding& window, QWidget* parent)
    : QToolButton(parent)
    , m_store(store)
    , m_window(window)
{
    MenuButtonAccessible::install<AddPhotosMenu>();
    setObjectName(QStringLiteral("corvia.import"));
    setText(QStringLiteral("Add Photos"));
    setAccessibleName(QStringLiteral("Add Photos"));
    setToolTip(QStringLiteral("Add photos"));
    setIcon(toolbarSymbolIcon(*this, QStringLiteral("plus")));
    setIconSize(QSize(symbolSize, symbolSize));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("corvia.import.menu"));
    // A menu where some items have a symbol and others none looks broken, so the items show
    // symbols only when every one of them can be drawn.
    const bool withSymbols = std::all_of(std::begin(items), std::end(items),
        [](const Item& item) { return InterfaceComponents::SystemSymbol::exists(QString::fromLatin1(item.symbol)); });
    QList<QAction*> actions;
    for (const Item& item : items) {
        QAction* action = m_menu->addAction(QString::fromUtf8(item.text));
        if (withSymbols)
            action->setIcon(toolbarSymbolIcon(*this, QString::fromLatin1(item.symbol)));
        action->setObjectName(QString::fromLatin1(item.identifier));
        actions.append(action);
    }
    m_choosePhotos = actions[0];
    m_importFiles = actions[1];
    m_paste = actions[2];
    setMenu(m_menu);

    connect(m_choosePhotos, &QAction::triggered, this, [this] { choose(&PhotoWindowState::choosingPhotos); });
    connect(m_importFiles, &QAction::triggered, this, [this] { choose(&PhotoWindowState::choosingFiles); });
    connect(m_paste, &QAction::triggered, this, [this] { pastePhotos(m_store, m_window); });

    for (auto signal : { &PhotoStore::isReadyChanged, &PhotoStore::isBusyChanged, &PhotoStore::documentsAccessChanged })
        connect(&store, signal, this, &AddPhotosMenu::storeChanged);
    storeChanged();
}

QSize AddPhotosMenu::sizeHint() const
{
    return QToolButton::sizeHint() + QSize(indicatorWidth, 0);
}

void AddPhotosMenu::paintEvent(QPaintEvent*)
{
    // The style draws a menu button's arrow over the end of its title; we keep room for the
    // arrow at the right and draw it there ourselves.
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.features &= ~QStyleOptionToolButton::HasMenu;
    QStyleOptionToolButton panel = option;
    panel.text.clear();
    panel.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, panel);
    option.rect.setRight(option.rect.right() - indicatorWidth);
    painter.drawControl(QStyle::CE_ToolButtonLabel, option);

    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = QRect(width() - arrowMargin - arrowWidth, 0, arrowWidth, height());
    painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);
}

void AddPhotosMenu::setImporting(bool importing)
{
    if (importing == m_importing)
        return;
    m_importing = importing;
    storeChanged();
}

void AddPhotosMenu::storeChanged()
{
    setEnabled(!m_store.isDocumentsRefused());
    const bool itemsEnabled = m_store.canAddPhotos() && !m_importing;
    for (QAction* action : { m_choosePhotos, m_importFiles, m_paste })
        action->setEnabled(itemsEnabled);
}

void AddPhotosMenu::choose(bool PhotoWindowState::*flag)
{
    // The picker shows once the library is open; a library still closed is opened first (asking
    // for Documents access), and the picker stays down when it cannot open.
    QPointer<PhotoWindowBinding> window(&m_window);
    m_store.withLibrary([window, flag] {
        if (window)
            window->update([flag](PhotoWindowState& state) { state.*flag = true; });
    });
}

} // namespace corvia
