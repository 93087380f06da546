/*
 * Builds the welcome page from nested layouts: a header with symbol, title, subtitle and access
 * note, then two alternative parts, one for refused Documents access and one with the import
 * actions. refresh() alone decides which part shows and whether the actions are enabled, from the
 * store's state and the window's importing flag; it reruns on every store signal it listens to.
 * The buttons do not act directly: each asks the store to open the library first and acts in the
 * callback, holding only guarded pointers, so a window or store that went away meanwhile turns the
 * action into nothing.
 */
#include "EmptyLibrary.h"

#include "ButtonStyles.h"
#include "Cancellation.h"
#include "DocumentsAccessNote.h"
#include "LibrarySymbols.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "SymbolView.h"
#include "TextStyle.h"

#include <QBoxLayout>
#include <QCoroFuture>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

namespace corvia {

namespace {

using InterfaceComponents::ControlSize;

// Edge length in pixels of the symbols drawn on the import buttons, also used as their icon size.
constexpr int buttonSymbolSize = 16;

// Two buttons side by side, centred on one line, while the row fits the width given, else one
// above the other, both left-aligned; the height follows the arrangement the width gives. Placed
// by hand rather than by a layout, whose own height-for-width would stand in for the widget's.
class ImportButtons : public QWidget {
public:
    ImportButtons(QAbstractButton* first, QAbstractButton* second, QWidget* parent)
        : QWidget(parent)
        , m_first(first)
        , m_second(second)
    {
        first->setParent(this);
        second->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool isRow() const { return isRow(width()); }

    // The preferred size is the one-line arrangement, so a layout with room to spare keeps the
    // buttons side by side.
    QSize sizeHint() const override { return QSize(rowWidth(), heightForWidth(rowWidth())); }
    QSize minimumSizeHint() const override
    {
        // The narrowest useful width is the wider button alone, where the buttons stack and the
        // height is the stacked one.
        const int width = qMax(hint(m_first).width(), hint(m_second).width());
        return QSize(width, heightForWidth(width));
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int first = hint(m_first).height();
        const int second = hint(m_second).height();
        // With hints 150×32 and 130×32 and a spacing of 12, the row needs 292: at width 300 the
        // height is 32; at 280 it is 32 + 12 + 32 = 76.
        return isRow(width) ? qMax(first, second) : first + EmptyLibrary::importButtonSpacing + second;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        const QSize first = hint(m_first);
        const QSize second = hint(m_second);
        // Decides from the new width, not from width(), which the base handler has not yet updated
        // when this runs.
        if (isRow(event->size().width())) {
            const int line = qMax(first.height(), second.height());
            // In the row, each button is centred vertically on the taller one: hints 32 and 28
            // tall put the second at y = (32 − 28) / 2 = 2.
            m_first->setGeometry(QRect(QPoint(0, (line - first.height()) / 2), first));
            m_second->setGeometry(
                QRect(QPoint(first.width() + EmptyLibrary::importButtonSpacing, (line - second.height()) / 2), second));
        } else {
            m_first->setGeometry(QRect(QPoint(0, 0), first));
            m_second->setGeometry(QRect(QPoint(0, first.height() + EmptyLibrary::importButtonSpacing), second));
        }
        QWidget::resizeEvent(event);
    }

private:
    // Widens the size hint to the minimum size, so the height forced onto the files button below
    // counts in every measurement here.
    static QSize hint(const QAbstractButton* button) { return button->sizeHint().expandedTo(button->minimumSize()); }
    bool isRow(int width) const { return width >= rowWidth(); }
    int rowWidth() const { return hint(m_first).width() + EmptyLibrary::importButtonSpacing + hint(m_second).width(); }

    QAbstractButton* m_first;
    QAbstractButton* m_second;
};

// A vertical stack filling its owner edge to edge, only `spacing` between its items.
QVBoxLayout* stack(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The object name takes the identifier so the button can be looked up by it; the accessible name
// repeats the visible title.
QPushButton* button(const QString& title, const QString& identifier, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(identifier);
    button->setAccessibleName(title);
    return button;
}

// Draws the symbol once, in the button's layout direction and device pixel ratio at the time of
// the call; a later change of either does not redraw it.
void setSymbol(QAbstractButton* button, const QString& symbol, const QColor& color)
{
    button->setIcon(QIcon(InterfaceComponents::SystemSymbol::pixmap(symbol, buttonSymbolSize, color,
        InterfaceComponents::SystemSymbol::Weight::regular, button->layoutDirection(), button->devicePixelRatio())));
    button->setIconSize(QSize(buttonSymbolSize, buttonSymbolSize));
}

} // namespace

EmptyLibrary::EmptyLibrary(PhotoStore& store, PhotoWindowBinding& window, SamplePhotoLoader samples, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_window(&window)
    , m_samples(std::move(samples))
{
    // Object names give each part a fixed identifier to find it by.
    setObjectName(QStringLiteral("corvia.library.empty"));
    // Centred in the width given, at most maximumWidth wide, the content left-aligned in it.
    auto* centring = new QHBoxLayout(this);
    centring->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    centring->addStretch(1);
    auto* content = new QWidget(this);
    content->setMaximumWidth(maximumWidth);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    content->setSizePolicy(policy);
    // The content's stretch of 100 against 1 on each side gives it nearly all spare width until
    // maximumWidth caps it; the sides then split the rest, so at 1000 wide each side gets (1000 −
    // 440) / 2 = 280.
    centring->addWidget(content, 100, Qt::AlignTop);
    centring->addStretch(1);
    QVBoxLayout* parts = stack(content, partSpacing);

    // The header.
    auto* header = new QWidget(content);
    QVBoxLayout* headerStack = stack(header, headerSpacing);
    auto* symbol
        = new InterfaceComponents::SymbolView(drawnSymbol(QStringLiteral("photo.stack"), QStringLiteral("photo")),
            symbolSize, std::nullopt, InterfaceComponents::SystemSymbol::Weight::regular, header);
    // The symbol is left without a name for assistive tools; the title label beside it names the
    // page.
    symbol->setAccessibleName(QString());
    headerStack->addWidget(symbol, 0, Qt::AlignLeft);

    auto* texts = new QWidget(header);
    QVBoxLayout* textStack = stack(texts, titleSpacing);
    auto* titleLabel = new QLabel(title(), texts);
    QFont titleFont = InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::title2);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    titleLabel->setWordWrap(true);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setObjectName(QStringLiteral("corvia.library.empty.title"));
    titleLabel->setAccessibleName(title());
    textStack->addWidget(titleLabel);
    m_subtitle = new QLabel(texts);
    m_subtitle->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::body));
    m_subtitle->setWordWrap(true);
    m_subtitle->setTextFormat(Qt::PlainText);
    InterfaceComponents::useSecondaryTextColor(m_subtitle);
    textStack->addWidget(m_subtitle);
    headerStack->addWidget(texts);

    // The header's note is hidden by refresh() once access is refused, when the note inside the
    // refused part takes over.
    m_headerNote = new DocumentsAccessNote(store, header);
    headerStack->addWidget(m_headerNote);
    parts->addWidget(header);

    // With access refused: the warning and the way to the folder in the file manager.
    m_refused = new QWidget(content);
    QVBoxLayout* refusedStack = stack(m_refused, refusedSpacing);
    refusedStack->addWidget(new DocumentsAccessNote(store, m_refused));
    m_settings = button(
        QStringLiteral("Show in File Manager"), QStringLiteral("corvia.library.documents-settings"), m_refused);
    InterfaceComponents::borderedProminentButton(m_settings);
    InterfaceComponents::setControlSize(m_settings, ControlSize::large);
    refusedStack->addWidget(m_settings, 0, Qt::AlignLeft);
    parts->addWidget(m_refused);

    // Otherwise: the ways to add photos.
    m_actions = new QWidget(content);
    QVBoxLayout* actionStack = stack(m_actions, actionsSpacing);
    m_photos = button(QStringLiteral("Choose from Pictures…"), QStringLiteral("corvia.import.photos"), m_actions);
    InterfaceComponents::borderedProminentButton(m_photos);
    // White, to read on the prominent button's filled background; the files button uses the
    // palette's button text colour instead.
    setSymbol(m_photos, drawnSymbol(QStringLiteral("photo.on.rectangle"), QStringLiteral("photo")), Qt::white);
    m_files = button(QStringLiteral("Import from Files…"), QStringLiteral("corvia.import.files"), m_actions);
    setSymbol(m_files, QStringLiteral("folder"), palette().color(QPalette::ButtonText));
    auto* importButtons = new ImportButtons(m_photos, m_files, m_actions);
    InterfaceComponents::setControlSize(importButtons, ControlSize::large);
    // The platform draws the default button at one size; as tall as its large neighbour, the
    // two read as one row.
    m_files->setMinimumHeight(m_photos->sizeHint().height());
    actionStack->addWidget(importButtons);
    m_sampleLink = button(QStringLiteral("Try the Sample Photos"), QStringLiteral("corvia.samples"), m_actions);
    InterfaceComponents::glassButton(m_sampleLink, InterfaceComponents::ButtonPlacement::inlined);
    m_sampleLink->setCursor(Qt::PointingHandCursor);
    auto* linkPadding = new QVBoxLayout;
    linkPadding->setContentsMargins(0, sampleLinkPadding, 0, sampleLinkPadding);
    linkPadding->addWidget(m_sampleLink, 0, Qt::AlignLeft);
    actionStack->addLayout(linkPadding);
    parts->addWidget(m_actions);

    // Each button names the flag it raises through a pointer to a PhotoWindowState member, so one
    // choose() serves both.
    connect(m_photos, &QAbstractButton::clicked, this, [this] { choose(&PhotoWindowState::choosingPhotos); });
    connect(m_files, &QAbstractButton::clicked, this, [this] { choose(&PhotoWindowState::choosingFiles); });
    connect(m_sampleLink, &QAbstractButton::clicked, this, &EmptyLibrary::trySamples);
    // The settings button goes straight to the store; it needs no open library.
    connect(m_settings, &QAbstractButton::clicked, &store, &PhotoStore::openDocumentsSettings);

    // After the notes, so they have followed the store when the page reads them.
    connect(&store, &PhotoStore::isReadyChanged, this, &EmptyLibrary::refresh);
    connect(&store, &PhotoStore::documentsAccessChanged, this, &EmptyLibrary::refresh);
    connect(&store, &PhotoStore::isBusyChanged, this, &EmptyLibrary::refresh);
    // Sets the initial visibility and enabled state before any store signal arrives.
    refresh();
}

void EmptyLibrary::setImporting(bool importing)
{
    // An unchanged value returns early, sparing a refresh.
    if (importing == m_importing)
        return;
    m_importing = importing;
    refresh();
}

void EmptyLibrary::refresh()
{
    const bool refused = m_store.isDocumentsRefused();
    m_subtitle->setText(refused ? shortSubtitle() : subtitle());
    // A note of kind none has nothing to say, so it stays hidden even with access granted.
    m_headerNote->setVisible(!refused && m_headerNote->kind() != DocumentsAccessNote::Kind::none);
    m_refused->setVisible(refused);
    m_actions->setVisible(!refused);
    // The actions stay visible but disabled while the store cannot add photos or a picker import
    // is running, so a second import cannot start over the first.
    m_actions->setEnabled(m_store.canAddPhotos() && !m_importing);
}

void EmptyLibrary::choose(bool PhotoWindowState::*flag)
{
    // The callback may run after the library opens, later than this call; the guarded pointer
    // becomes null if the window is destroyed before then, and nothing is raised.
    QPointer<PhotoWindowBinding> window = m_window;
    auto raise = [window, flag] {
        if (window)
            window->update([flag](PhotoWindowState& state) { state.*flag = true; });
    };
    // Opening the library asks for access when needed; the flag is raised only once it is open.
    m_store.withLibrary(raise);
}

void EmptyLibrary::trySamples()
{
    // The callback captures the store through a guarded pointer and the loader by value, not
    // `this`, so the import goes on after the page is destroyed.
    QPointer<PhotoStore> store = &m_store;
    SamplePhotoLoader samples = m_samples;
    m_store.withLibrary([store, samples] { importSamples(store, samples); });
}

QCoro::Task<> EmptyLibrary::importSamples(QPointer<PhotoStore> store, SamplePhotoLoader samples)
{
    // An empty loader means no samples are offered; the call ends without touching the store.
    if (!samples)
        co_return;
    QList<PhotoImport> items;
    try {
        QFuture<QList<PhotoImport>> loading = samples();
        QList<PhotoImport> loaded = co_await loading;
        items = std::move(loaded);
    } catch (const std::exception& error) {
        // A cancelled load ends quietly; any other exception's message goes to the store's error
        // alert, provided the store still exists.
        if (store && !Platform::isCancellation(std::current_exception()))
            store->setErrorMessage(QString::fromUtf8(error.what()));
        co_return;
    }
    // A refused import (the store busy meanwhile) does nothing.
    if (store)
        store->importPhotos(items);
}

} // namespace corvia
