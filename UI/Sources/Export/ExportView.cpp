#include "ExportView.h"

#include "EditorSession.h"
#include "ExportActions.h"
#include "ExportPreview.h"
#include "PhotoStore.h"
#include "SheetButtons.h"
#include "SheetSection.h"
#include "TextStyle.h"
#include "ThumbnailDecoding.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <mutex>

namespace corvia {

namespace {

// Marks the two format buttons, which the accessibility factory below reads as radio buttons.
constexpr const char* formatSegmentProperty = "corviaFormatSegment";

// A format button for assistive technology. PNG and JPEG are checkable push buttons in an
// exclusive group, which Qt reads as two independent check boxes; a screen reader should hear
// one choice of two instead. The look and the arrow keys stay the push buttons' own.
class FormatSegmentAccessible final : public QAccessibleWidget {
public:
    explicit FormatSegmentAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::RadioButton)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && button()->accessibleName().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (button()->isEnabled())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction() || name == toggleAction()) {
            if (button()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* formatSegmentInterface(const QString&, QObject* object)
{
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (button && button->property(formatSegmentProperty).toBool())
        return new FormatSegmentAccessible(button);
    return nullptr;
}

std::optional<QImage> previewOf(const QString& file, int maximumPixelSize)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    return thumbnail(input.readAll(), maximumPixelSize);
}

// Finishes when the session's queue has run empty (at once when it has), or when the session
// goes.
QFuture<void> queueDrained(EditorSession& session)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    if (!session.isWorking()) {
        promise->finish();
        return promise->future();
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&session, &EditorSession::isWorkingChanged, &session, [promise, connection] {
        QObject::disconnect(*connection);
        promise->finish();
    });
    return promise->future();
}

// Finishes at the store's next change of busy state.
QFuture<void> busyChanged(PhotoStore& store)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&store, &PhotoStore::isBusyChanged, &store, [promise, connection] {
        QObject::disconnect(*connection);
        promise->finish();
    });
    return promise->future();
}

} // namespace

QString ExportView::title(qsizetype count)
{
    if (count == 1)
        return QStringLiteral("Export");
    return QStringLiteral("Export %1 Photos").arg(count);
}

QString ExportView::formatNote(PhotoExportFormat format)
{
    return format == PhotoExportFormat::png ? QStringLiteral("Keeps a transparent background, for cutouts and reuse.")
                                            : QStringLiteral("Smaller files. Transparent areas become white.");
}

QString ExportView::sizeText(const PixelSize& size)
{
    return QStringLiteral("%1 × %2").arg(size.width).arg(size.height);
}

ExportView::ExportView(PhotoStore& store, QSet<QUuid> projectIDs, QWidget* parent)
    : QDialog(parent)
    , m_store(&store)
    , m_projectIDs(std::move(projectIDs))
    , m_exportProjects(store.projects(m_projectIDs))
    , m_format(store.library().settings.exportFormat)
{
    setObjectName(QStringLiteral("corvia.export"));
    setWindowTitle(title(m_projectIDs.size()));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(minimumSheetWidth, minimumSheetHeight);
    resize(idealWidth, pageHeight);

    // The header: the close button where a sheet's cancelling action sits, the title centred.
    m_close = new CloseButton([this] {
        if (m_store)
            m_store->setExports({});
        dismiss();
    });
    m_close->setObjectName(QStringLiteral("corvia.export.done"));
    auto* heading = new QLabel(windowTitle());
    heading->setObjectName(QStringLiteral("corvia.export.title"));
    heading->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::headline));
    heading->setAlignment(Qt::AlignCenter);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(headerMargin, headerMargin, headerMargin, 0);
    header->addWidget(m_close, 0);
    header->addWidget(heading, 1);
    // Balances the close button, so the title stays centred on the sheet.
    auto* balance = new QWidget;
    balance->setFixedWidth(m_close->sizeHint().width());
    header->addWidget(balance, 0);

    // The form: the preview on its own, then the format and the sizes.
    m_previewPanel = new ExportPreview;
    m_previewPanel->setTransparent(m_format == PhotoExportFormat::png);

    auto* details = new SheetSection;
    auto* picker = new QWidget;
    picker->setObjectName(QStringLiteral("corvia.export.format"));
    picker->setAccessibleName(QStringLiteral("Format"));
    auto* pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->addWidget(new QLabel(QStringLiteral("Format")));
    pickerRow->addStretch(1);
    auto* segments = new QButtonGroup(this);
    segments->setExclusive(true);
    // Marked before anything about them can reach assistive technology: an interface made for a
    // button stays with it.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(formatSegmentInterface); });
    m_png = new QPushButton;
    m_jpeg = new QPushButton;
    for (QAbstractButton* segment : { m_png, m_jpeg }) {
        segment->setProperty(formatSegmentProperty, true);
        segment->setText(segment == m_png ? QStringLiteral("PNG") : QStringLiteral("JPEG"));
        segment->setCheckable(true);
        static_cast<QPushButton*>(segment)->setAutoDefault(false);
        segments->addButton(segment);
        pickerRow->addWidget(segment);
    }
    pickerRow->setSpacing(0);
    formatButton(m_format)->setChecked(true);
    details->addRow(picker);

    m_formatLine = new QLabel(formatNote(m_format));
    m_formatLine->setObjectName(QStringLiteral("corvia.export.format.note"));
    m_formatLine->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::subheadline));
    m_formatLine->setWordWrap(true);
    InterfaceComponents::useSecondaryTextColor(m_formatLine);
    details->addRow(m_formatLine);

    for (const PhotoProject& photo : m_exportProjects) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("corvia.export.row.") + photo.id.toString(QUuid::WithoutBraces));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(photo.name);
        name->setTextFormat(Qt::PlainText);
        auto* size = new QLabel(sizeText(photo.edit.recipe.canvas));
        size->setObjectName(QStringLiteral("corvia.export.row.size"));
        InterfaceComponents::useSecondaryTextColor(size);
        line->addWidget(name, 1);
        line->addWidget(size, 0);
        details->addRow(row);
    }

    auto* form = new QWidget;
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(formMargin, formMargin / 2, formMargin, formMargin);
    formColumn->setSpacing(sectionSpacing);
    formColumn->addWidget(m_previewPanel);
    formColumn->addWidget(details);
    formColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(form);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The format buttons are the Tab stops; the scroll area would be a nameless one before them,
    // and it follows the focused control anyway.
    scroll->setFocusPolicy(Qt::NoFocus);

    m_actions = new ExportActions(store);
    m_actions->setFormat(m_format);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(scroll, 1);
    column->addWidget(m_actions, 0);

    connect(segments, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        setFormat(button == m_jpeg ? PhotoExportFormat::jpeg : PhotoExportFormat::png);
    });
    connect(&store, &PhotoStore::exportsChanged, this, [this] {
        refreshReady();
        startPreview();
    });
    connect(&store, &PhotoStore::isBusyChanged, this, &ExportView::refreshReady);
    connect(&store, &PhotoStore::errorMessageChanged, this, [this] { closeWithMessage(m_store->errorMessage()); });
    connect(&store, &PhotoStore::noticeChanged, this, [this] { closeWithMessage(m_store->notice()); });
    refreshReady();
}

ExportView::~ExportView()
{
    m_exportRun.request_stop();
    keepFormat();
}

QAbstractButton* ExportView::formatButton(PhotoExportFormat format) const
{
    return format == PhotoExportFormat::png ? m_png : m_jpeg;
}

bool ExportView::saved() const
{
    return m_actions->saved();
}

bool ExportView::isReady() const
{
    return m_store && !m_store->exports().isEmpty() && !m_store->isBusy();
}

void ExportView::setFormat(PhotoExportFormat format)
{
    formatButton(format)->setChecked(true);
    if (format == m_format)
        return;
    m_format = format;
    m_formatLine->setText(formatNote(format));
    m_previewPanel->setTransparent(format == PhotoExportFormat::png);
    m_actions->setFormat(format);
    if (m_started)
        startExport();
}

void ExportView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    startExport();
    startPreview();
}

void ExportView::startExport()
{
    m_exportRun.request_stop();
    m_exportRun = std::stop_source();
    m_actions->setSaved(false);
    // A preview still being decoded belongs to the files being dropped.
    ++m_previewGeneration;
    setPreview(std::nullopt);
    if (!m_store)
        return;
    m_store->cancelExport();
    runExport(m_format, m_exportRun.get_token());
}

QCoro::Task<> ExportView::runExport(PhotoExportFormat format, std::stop_token stop)
{
    // Everything the run needs after a wait is held here: the sheet may be gone by then.
    QPointer<ExportView> self(this);
    QPointer<PhotoStore> store = m_store;
    const QSet<QUuid> ids = m_projectIDs;
    // The edits on their way when the run starts, wherever they were made: the editor commits
    // its draft right before it asks for the sheet, so the files show what the editor showed.
    const QList<std::shared_ptr<EditorSession>> edits = EditorSession::working(*store, ids);

    for (const std::shared_ptr<EditorSession>& session : edits) {
        QFuture<void> drained = queueDrained(*session);
        auto draining = awaitWhileAlive(session.get(), drained);
        co_await draining;
    }
    for (;;) {
        if (!self || !store || stop.stop_requested())
            co_return;
        QCoro::Task<> idling = store->whenIdle();
        co_await idling;
        if (!self || !store || stop.stop_requested() || !store->isReady())
            co_return;
        if (store->isBusy()) {
            // Busy with no operation to wait for (the library is being read): wait for that.
            QFuture<void> change = busyChanged(*store);
            auto changing = awaitWhileAlive(store.data(), change);
            co_await changing;
            continue;
        }
        if (store->exportPhotos(ids, format))
            co_return;
    }
}

void ExportView::startPreview()
{
    if (!m_store || m_store->exports().isEmpty())
        return;
    loadPreview(m_store->exports().constFirst(), ++m_previewGeneration);
}

QCoro::Task<> ExportView::loadPreview(QString file, quint64 generation)
{
    QFuture<std::optional<QImage>> decoding = m_previewQueue.run([file] { return previewOf(file, previewSize); });
    auto decoded = awaitWhileAlive(this, decoding);
    const std::optional<QImage> image = co_await decoded;
    if (generation == m_previewGeneration)
        setPreview(image);
}

void ExportView::setPreview(const std::optional<QImage>& preview)
{
    m_preview = preview;
    m_previewPanel->setImage(preview);
}

void ExportView::refreshReady()
{
    const bool ready = isReady();
    m_actions->setReady(ready);
    m_previewPanel->setReady(ready);
    m_close->setEnabled(m_store && !m_store->isBusy());
}

void ExportView::reject()
{
    // Escape and the window's close control are refused while the store works.
    if (m_store && m_store->isBusy())
        return;
    QDialog::reject();
}

void ExportView::closeEvent(QCloseEvent* event)
{
    if (m_store && m_store->isBusy()) {
        // Only the user's own closing (the window manager's close control) is refused: quitting
        // the application also closes every window, and a sheet must never keep it from quitting.
        if (event->spontaneous()) {
            event->ignore();
            return;
        }
        // The dialog's own handling would ask reject(), which refuses while busy.
        dismiss();
        event->accept();
        return;
    }
    QDialog::closeEvent(event);
}

void ExportView::done(int result)
{
    keepFormat();
    QDialog::done(result);
}

void ExportView::dismiss()
{
    // Our own closing is never refused, busy or not.
    done(QDialog::Rejected);
}

void ExportView::closeWithMessage(const std::optional<QString>& message)
{
    // The store notifies only real changes, so a message shown before the sheet opened never
    // arrives here; a change to no message closes nothing.
    if (message && isVisible())
        dismiss();
}

void ExportView::keepFormat()
{
    if (m_gone)
        return;
    m_gone = true;
    m_exportRun.request_stop();
    if (!m_store || m_format == m_store->library().settings.exportFormat)
        return;
    saveFormat(m_store, m_format);
}

QCoro::Task<> ExportView::saveFormat(QPointer<PhotoStore> store, PhotoExportFormat format)
{
    // Awaits the running operation's end; another one may start meanwhile, so look again.
    while (store && store->isBusy()) {
        QCoro::Task<> idling = store->whenIdle();
        co_await idling;
        // Still busy: another operation got in, or the library is being read (which has no
        // operation to wait for).
        if (store && store->isBusy()) {
            QFuture<void> change = busyChanged(*store);
            auto changing = awaitWhileAlive(store.data(), change);
            co_await changing;
        }
    }
    if (!store)
        co_return;
    // Refused when the library is not open; the choice is then simply not kept.
    store->updateSettings([format](PhotoSettings& settings) { settings.exportFormat = format; });
}

} // namespace corvia
