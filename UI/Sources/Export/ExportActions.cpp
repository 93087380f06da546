/*
 * Builds the export bar and keeps it in step with the store. refresh collects the store's busy
 * state, progress, export count and saver, along with the bar's ready and saved flags. It turns
 * them into one ExportActionsContent, keeps that in m_content and applies it to the widgets; each
 * action checks m_content first, so a handler called while its button is disabled does nothing.
 * Saving is a coroutine that asks for a destination, asks about files in the way, then copies on a
 * background queue. Success sets saved, and failure becomes the store's error message.
 */
#include "ExportActions.h"

#include "ActivitySpinner.h"
#include "ButtonStyles.h"
#include "PhotoStore.h"
#include "SerialQueue.h"
#include "SystemSymbol.h"
#include "TextStyle.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace corvia {

namespace {

constexpr int symbolSize = 18;

// Saved takes precedence. Otherwise fewer than two exports, zero included, give Save… and two or
// more give Save to Folder….
QString saveTitle(bool saved, qsizetype exportCount)
{
    if (saved)
        return QStringLiteral("Saved");
    return exportCount < 2 ? QStringLiteral("Save…") : QStringLiteral("Save to Folder…");
}

// The copies run here, off the GUI thread: a batch of full-size photos takes a moment.
Platform::SerialQueue& copyQueue()
{
    // A function-local static: one queue, created on first use and shared by every bar.
    static Platform::SerialQueue queue(QStringLiteral("com.vexlo.corvia.export.copy"));
    return queue;
}

// `from` fading out while `to` fades in, `progress` from 0 to 1.
QPixmap crossFaded(const QPixmap& from, const QPixmap& to, qreal progress)
{
    // The blend takes the size and pixel ratio of `to`; at progress 0.25, `from` is drawn at 0.75
    // opacity and `to` at 0.25 over it.
    QPixmap blend(to.size());
    blend.setDevicePixelRatio(to.devicePixelRatio());
    blend.fill(Qt::transparent);
    QPainter painter(&blend);
    painter.setOpacity(1 - progress);
    painter.drawPixmap(0, 0, from);
    painter.setOpacity(progress);
    painter.drawPixmap(0, 0, to);
    return blend;
}

// The symbol of "Add to Pictures": the photo with a plus where the symbols have it, else the
// plain photo.
QString addSymbol()
{
    const QString badged = QStringLiteral("photo.badge.plus");
    return InterfaceComponents::SystemSymbol::exists(badged) ? badged : QStringLiteral("photo");
}

} // namespace

// Progress and Cancel are filled only while busy, so idle content carries an empty progress title
// and no Cancel, whatever the store reports. For example, idle, ready, not saved, two exports and
// no photo saver give Save to Folder… with the folder symbol, Save and Share enabled and Add
// disabled.
ExportActionsContent exportActionsContent(bool isBusy, bool canCancel, const QString& progress, bool ready, bool saved,
    qsizetype exportCount, bool hasPhotoSaver)
{
    ExportActionsContent content;
    content.showsProgress = isBusy;
    if (isBusy) {
        content.progress = progress;
        content.showsCancel = canCancel;
    }
    content.saveTitle = saveTitle(saved, exportCount);
    content.saveSymbol = saved ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("folder");
    content.saveEnabled = ready;
    content.shareEnabled = ready;
    content.addEnabled = ready && hasPhotoSaver;
    return content;
}

ExportActions::ExportActions(PhotoStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_dialogs(ExportFileDialogs::desktop(this))
    , m_progressRow(new QWidget(this))
    , m_progressTitle(new QLabel(m_progressRow))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), m_progressRow))
    , m_buttons(new QWidget(this))
    , m_save(new QPushButton(m_buttons))
    , m_share(new QPushButton(QStringLiteral("Share"), m_buttons))
    , m_photos(new QPushButton(QStringLiteral("Add to Pictures"), m_buttons))
    , m_symbolFade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("corvia.export.actions"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(rowSpacing);
    column->setContentsMargins(sideMargin, topMargin, sideMargin, bottomMargin);

    // The progress row.
    auto* spinner = new InterfaceComponents::ActivitySpinner(InterfaceComponents::ActivitySpinner::smallSide);
    spinner->setObjectName(QStringLiteral("corvia.export.progress"));
    m_progressTitle->setObjectName(QStringLiteral("corvia.export.progress.title"));
    m_progressTitle->setTextFormat(Qt::PlainText);
    InterfaceComponents::useSecondaryTextColor(m_progressTitle);
    m_cancel->setObjectName(QStringLiteral("corvia.export.cancel"));
    // Not an auto-default button, so focus on Cancel does not take Return away from Save.
    m_cancel->setAutoDefault(false);
    auto* progress = new QHBoxLayout(m_progressRow);
    progress->setSpacing(progressSpacing);
    progress->setContentsMargins(progressSideMargin, 0, progressSideMargin, 0);
    progress->addWidget(spinner, 0, Qt::AlignVCenter);
    progress->addWidget(m_progressTitle, 0, Qt::AlignVCenter);
    progress->addStretch(1);
    progress->addWidget(m_cancel, 0, Qt::AlignVCenter);
    m_progressRow->setMinimumHeight(progressMinimumHeight);
    column->addWidget(m_progressRow);

    // The buttons.
    InterfaceComponents::setControlSize(m_buttons, InterfaceComponents::ControlSize::large);
    m_save->setObjectName(QStringLiteral("corvia.export.save"));
    InterfaceComponents::prominentGlassButton(m_save, InterfaceComponents::ButtonPlacement::standalone);
    // The sheet's default button: Return saves.
    m_save->setDefault(true);
    m_save->setIconSize(QSize(symbolSize, symbolSize));
    m_share->setObjectName(QStringLiteral("corvia.export.share"));
    m_photos->setObjectName(QStringLiteral("corvia.export.photos"));
    // Share and Add are never auto-default either, which leaves Return with Save, and they split
    // the row below it equally.
    for (QPushButton* button : { m_share, m_photos }) {
        InterfaceComponents::glassButton(button, InterfaceComponents::ButtonPlacement::standalone);
        button->setAutoDefault(false);
        button->setIconSize(QSize(symbolSize, symbolSize));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // These two icons are rendered once, here, in the label colour and pixel ratio in effect at
    // construction time.
    m_share->setIcon(InterfaceComponents::SystemSymbol::pixmap(QStringLiteral("square.and.arrow.up"), symbolSize,
        InterfaceComponents::labelColor(m_share), InterfaceComponents::SystemSymbol::Weight::regular, layoutDirection(),
        devicePixelRatioF()));
    m_photos->setIcon(
        InterfaceComponents::SystemSymbol::pixmap(addSymbol(), symbolSize, InterfaceComponents::labelColor(m_photos),
            InterfaceComponents::SystemSymbol::Weight::regular, layoutDirection(), devicePixelRatioF()));
    auto* buttons = new QVBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(rowSpacing);
    buttons->addWidget(m_save);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(rowSpacing);
    pair->addWidget(m_share);
    pair->addWidget(m_photos);
    buttons->addLayout(pair);
    column->addWidget(m_buttons);

    auto* note = new QLabel(locationNote(), this);
    note->setObjectName(QStringLiteral("corvia.export.note"));
    note->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::footnote));
    note->setAlignment(Qt::AlignHCenter);
    note->setWordWrap(true);
    InterfaceComponents::useSecondaryTextColor(note);
    column->addWidget(note);

    // The animation's value, running from 0 to 1 over 150 ms, is the cross-fade's progress.
    m_symbolFade->setDuration(symbolFade);
    m_symbolFade->setStartValue(0.0);
    m_symbolFade->setEndValue(1.0);

    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->cancel();
    });
    connect(m_save, &QPushButton::clicked, this, &ExportActions::saveFiles);
    connect(m_share, &QPushButton::clicked, this, &ExportActions::share);
    connect(m_photos, &QPushButton::clicked, this, &ExportActions::addToPictures);
    // Every store change that can alter the bar runs refresh; the final call shows the initial
    // state.
    for (auto signal : { &PhotoStore::isBusyChanged, &PhotoStore::canCancelChanged, &PhotoStore::progressChanged,
             &PhotoStore::exportsChanged })
        connect(&store, signal, this, &ExportActions::refresh);
    refresh();
}

void ExportActions::setFormat(PhotoExportFormat format)
{
    // No refresh is needed: the format is read only when a copy starts.
    m_format = format;
}

void ExportActions::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    refresh();
}

// Refreshes before emitting, so a savedChanged listener sees the new title and symbol; setting the
// same value emits nothing.
void ExportActions::setSaved(bool saved)
{
    if (m_saved == saved)
        return;
    m_saved = saved;
    refresh();
    emit savedChanged();
}

void ExportActions::refresh()
{
    if (!m_store)
        return;
    m_content = exportActionsContent(m_store->isBusy(), m_store->canCancel(), m_store->progress(), m_ready, m_saved,
        m_store->exports().size(), m_store->hasPhotoSaver());
    // The progress row and the buttons are never visible together.
    m_progressRow->setVisible(m_content.showsProgress);
    m_buttons->setVisible(!m_content.showsProgress);
    m_progressTitle->setText(m_content.progress);
    m_cancel->setVisible(m_content.showsCancel);
    m_save->setText(m_content.saveTitle);
    m_save->setEnabled(m_content.saveEnabled);
    m_share->setEnabled(m_content.shareEnabled);
    m_photos->setEnabled(m_content.addEnabled);
    showSymbol(m_content.saveSymbol);
}

void ExportActions::showSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    const qreal ratio = devicePixelRatioF();
    const QColor colour = InterfaceComponents::labelColor(m_save);
    const QPixmap to = InterfaceComponents::SystemSymbol::pixmap(
        symbol, symbolSize, colour, InterfaceComponents::SystemSymbol::Weight::regular, layoutDirection(), ratio);
    // The first symbol is shown at once, without fading in from nothing.
    if (m_symbol.isEmpty()) {
        m_symbol = symbol;
        m_save->setIcon(to);
        return;
    }
    const QPixmap from = InterfaceComponents::SystemSymbol::pixmap(
        m_symbol, symbolSize, colour, InterfaceComponents::SystemSymbol::Weight::regular, layoutDirection(), ratio);
    m_symbol = symbol;
    // Stopping and disconnecting the previous fade drops its lambdas, so an unfinished fade cannot
    // paint its old pair over the new one; finished sets the exact target icon.
    m_symbolFade->stop();
    m_symbolFade->disconnect(this);
    connect(m_symbolFade, &QVariantAnimation::valueChanged, this,
        [this, from, to](const QVariant& value) { m_save->setIcon(crossFaded(from, to, value.toReal())); });
    connect(m_symbolFade, &QVariantAnimation::finished, this, [this, to] { m_save->setIcon(to); });
    m_symbolFade->start();
}

void ExportActions::saveFiles()
{
    // m_savesFiles makes a second press do nothing while a dialog is open or a copy runs; the
    // returned task is not awaited here.
    if (m_content.showsProgress || !m_content.saveEnabled || m_savesFiles)
        return;
    copyFiles();
}

QCoro::Task<> ExportActions::copyFiles()
{
    // The widget can be deleted while the dialogs run, so the guarded pointers are checked after
    // each of them. With no files nothing starts, and m_savesFiles stays false.
    QPointer<ExportActions> self(this);
    QPointer<PhotoStore> store = m_store;
    const QList<ExportFile> files = ExportFile::items(store->exports(), m_format);
    if (files.isEmpty())
        co_return;
    m_savesFiles = true;
    // A copy of the dialogs, so a setFileDialogs call during the dialog does not change the ones
    // in use.
    const ExportFileDialogs dialogs = m_dialogs;
    const std::optional<QString> chosen
        = files.size() == 1 ? dialogs.chooseFile(files.constFirst()) : dialogs.chooseFolder(files);
    if (!self)
        co_return;
    if (!chosen) {
        m_savesFiles = false;
        co_return;
    }
    const QStringList destinations = exportDestinations(files, *chosen);
    QStringList existing;
    for (const QString& destination : destinations)
        if (QFileInfo::exists(destination))
            existing << QFileInfo(destination).fileName();
    // Replace is true only for that answer; any answer other than cancel and replace copies
    // without replacing.
    bool replace = false;
    if (!existing.isEmpty()) {
        const ExistingFilesAnswer answer = dialogs.askAboutExisting(existing);
        if (!self)
            co_return;
        if (answer == ExistingFilesAnswer::cancel) {
            m_savesFiles = false;
            co_return;
        }
        replace = answer == ExistingFilesAnswer::replace;
    }

    QFuture<void> copying
        = copyQueue().run([files, destinations, replace] { copyExportedFiles(files, destinations, replace); });
    std::optional<QString> failure;
    try {
        auto copied = awaitWhileAlive(this, copying);
        co_await copied;
    } catch (const std::exception& error) {
        // A thrown exception's message becomes the failure text shown through the store.
        failure = QString::fromUtf8(error.what());
    }
    m_savesFiles = false;
    if (failure) {
        if (store)
            store->setErrorMessage(*failure);
        co_return;
    }
    setSaved(true);
}

void ExportActions::share()
{
    if (m_content.showsProgress || !m_content.shareEnabled || !m_store)
        return;
    // The layer opened last is closed before a new one opens; with WA_DeleteOnClose, closing
    // deletes it and the guarded pointer clears.
    if (m_layer)
        m_layer->close();
    m_layer = new ShareLayer(m_store->exports(), this, m_start);
    m_layer->setAttribute(Qt::WA_DeleteOnClose);
    m_layer->setWindowModality(Qt::WindowModal);
    m_layer->show();
}

void ExportActions::addToPictures()
{
    if (m_content.showsProgress || !m_content.addEnabled || !m_store)
        return;
    QPointer<ExportActions> self(this);
    // The callback captures a guarded pointer, so a bar deleted before the store calls back is
    // left alone.
    m_store->saveExportsToPhotos([self] {
        if (self)
            self->setSaved(true);
    });
}

} // namespace corvia
