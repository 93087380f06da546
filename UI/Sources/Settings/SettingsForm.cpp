/*
 * Builds the general settings form and keeps it in step with the photo store. The constructor
 * first fills unset services with desktop defaults. It then lays out the defaults, library,
 * optional diagnostics and contact sections and wires the controls and the store's signals.
 * showDefaults and showLibrary read the store's current values each time they run. The pickers
 * only ask the store to update its settings and redisplay themselves at once only when that
 * request is refused. showLocationText re-fits the saved location text whenever the event filter
 * sees the label resize.
 */
#include "SettingsForm.h"

#include "FileManagerReveal.h"
#include "PhotoCommands.h"
#include "PhotoStore.h"
#include "SheetSection.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace corvia {

namespace {

// The stretch pushes the control to the right edge. The control takes the label as its accessible
// name, and setBuddy ties the label to it.
QWidget* labelledRow(const QString& label, QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(label, row);
    text->setBuddy(control);
    layout->addWidget(text);
    layout->addStretch(1);
    layout->addWidget(control);
    control->setAccessibleName(label);
    return row;
}

// Any format other than png is labelled JPEG.
QString formatLabel(PhotoExportFormat format)
{
    return format == PhotoExportFormat::png ? QStringLiteral("PNG") : QStringLiteral("JPEG");
}

// Gives the order of the export-format items; each item's data is the enum's int value, which
// showDefaults and exportFormatPicked map back.
constexpr PhotoExportFormat allFormats[] = { PhotoExportFormat::png, PhotoExportFormat::jpeg };

} // namespace

QUrl SettingsForm::contactLink()
{
    // The same address and subject as the Help menu's item.
    return PhotoCommands::supportLink();
}

QString SettingsForm::versionFooter(const QString& version)
{
    return QStringLiteral("Corvia ") + version + QStringLiteral(" \u00B7 Linux beta");
}

SettingsForm::SettingsForm(PhotoStore& store, Services services, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_services(std::move(services))
{
    // Each unset service falls back to a desktop default, so later calls to reveal and openUrl
    // need no null check.
    if (!m_services.reveal)
        m_services.reveal = [](const QString& path) { FileManagerReveal::reveal(path); };
    if (!m_services.openUrl)
        m_services.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (m_services.home.isEmpty())
        m_services.home = QDir::homePath();

    // PhotoSettingsView gives its account tab this same width.
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(sectionSpacing);

    m_defaults = new SheetSection(defaultsHeader(), this);
    m_exportFormat = new QComboBox(m_defaults);
    m_exportFormat->setObjectName(QStringLiteral("corvia.settings.export-format"));
    for (PhotoExportFormat format : allFormats)
        m_exportFormat->addItem(formatLabel(format), static_cast<int>(format));
    m_defaults->addRow(labelledRow(exportFormatLabel(), m_exportFormat, m_defaults));
    // Its items are filled in by showDefaults, which runs again on every library change, so
    // templates added elsewhere appear.
    m_template = new QComboBox(m_defaults);
    m_template->setObjectName(QStringLiteral("corvia.settings.new-photo-template"));
    m_template->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_defaults->addRow(labelledRow(templateLabel(), m_template, m_defaults));
    column->addWidget(m_defaults);

    m_library = new SheetSection(libraryHeader(), this);
    auto* locationRow = new QWidget(m_library);
    auto* locationLayout = new QHBoxLayout(locationRow);
    locationLayout->setContentsMargins(0, 0, 0, 0);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    labels->addWidget(new QLabel(locationLabel(), locationRow));
    m_location = new QLabel(locationRow);
    m_location->setObjectName(QStringLiteral("corvia.settings.library-location"));
    m_location->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_location->setForegroundRole(QPalette::PlaceholderText);
    m_location->setWordWrap(true);
    // The filter catches the label's resizes so the shortening in showLocationText follows the
    // label's width.
    m_location->installEventFilter(this);
    labels->addWidget(m_location);
    locationLayout->addLayout(labels, 1);
    m_showLibrary = new QPushButton(showLibraryTitle(), locationRow);
    m_showLibrary->setObjectName(QStringLiteral("corvia.settings.show-library"));
    locationLayout->addWidget(m_showLibrary, 0, Qt::AlignVCenter);
    m_library->addRow(locationRow);
    column->addWidget(m_library);

    // No factory, or a factory that returns null, leaves the diagnostics section out.
    if (m_services.diagnosticsSection) {
        m_diagnostics = m_services.diagnosticsSection(this);
        if (m_diagnostics)
            column->addWidget(m_diagnostics);
    }

    // This section has no header; its footer carries the version line.
    m_contactSection = new SheetSection({}, this);
    m_contact = new QPushButton(QIcon::fromTheme(QStringLiteral("mail-send")), contactTitle(), m_contactSection);
    m_contact->setObjectName(QStringLiteral("corvia.help"));
    m_contact->setFlat(true);
    m_contact->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_contact->setStyleSheet(QStringLiteral("text-align: left;"));
    m_contact->setCursor(Qt::PointingHandCursor);
    m_contactSection->addRow(m_contact);
    m_contactSection->footer()->setText(versionFooter(m_services.version));
    column->addWidget(m_contactSection);
    column->addStretch(1);

    // activated fires only for the user's picks, not for setCurrentIndex, so redisplaying from the
    // store does not write back to it.
    connect(m_exportFormat, &QComboBox::activated, this, &SettingsForm::exportFormatPicked);
    connect(m_template, &QComboBox::activated, this, &SettingsForm::templatePicked);
    connect(m_showLibrary, &QPushButton::clicked, this, [this] {
        // The status at the moment of the click: the library may have moved since it showed.
        if (const std::optional<QString>& library = m_store.storageStatus().library)
            m_services.reveal(*library);
    });
    connect(m_contact, &QPushButton::clicked, this, [this] { m_services.openUrl(contactLink()); });

    connect(&m_store, &PhotoStore::libraryChanged, this, &SettingsForm::showDefaults);
    connect(&m_store, &PhotoStore::isReadyChanged, this, &SettingsForm::showDefaults);
    // A refused or failed change leaves the library as it was: show its value again.
    connect(&m_store, &PhotoStore::isBusyChanged, this, &SettingsForm::showDefaults);
    connect(&m_store, &PhotoStore::storageStatusChanged, this, &SettingsForm::showLibrary);
    // Run once so the form shows the store's state before any signal arrives.
    showDefaults();
    showLibrary();
}

void SettingsForm::showDefaults()
{
    const PhotoLibrary& library = m_store.library();
    const PhotoSettings& settings = library.settings;
    {
        const QSignalBlocker blocker(m_exportFormat);
        // An export format with no matching item gives index -1, which leaves the picker without a
        // selection.
        m_exportFormat->setCurrentIndex(m_exportFormat->findData(static_cast<int>(settings.exportFormat)));
    }
    {
        const QSignalBlocker blocker(m_template);
        // The list is rebuilt from scratch each time, and its first item, None, carries an invalid
        // QVariant that stands for no template.
        m_template->clear();
        m_template->addItem(noTemplate(), QVariant());
        for (const PhotoTemplate& photoTemplate : library.templates)
            m_template->addItem(photoTemplate.name, photoTemplate.id);
        int index = 0;
        if (settings.newPhotoTemplate) {
            const int found = m_template->findData(*settings.newPhotoTemplate);
            // A chosen template id that is no longer in the library falls back to index 0, None.
            index = found < 0 ? 0 : found;
        }
        m_template->setCurrentIndex(index);
    }
    const bool hasTemplates = !library.templates.isEmpty();
    // With no templates the only item would be None, so the picker is disabled.
    m_template->setEnabled(hasTemplates);
    m_defaults->footer()->setText(hasTemplates ? templatesFooter() : noTemplatesFooter());
    // The whole defaults section stays disabled until the store is ready.
    m_defaults->setEnabled(m_store.isReady());
}

void SettingsForm::showLibrary()
{
    const PhotoStorageStatus& status = m_store.storageStatus();
    // A missing display path becomes an empty string, which hides the label.
    m_locationText = status.libraryDisplayPath(m_services.home).value_or(QString());
    m_location->setVisible(!m_locationText.isEmpty());
    showLocationText();
    // The button needs a library path; its click handler reads the status again at click time.
    m_showLibrary->setEnabled(status.library.has_value());
    m_library->footer()->setText(status.location == PhotoLibraryLocation::iCloud ? syncedFooter() : deviceFooter());
}

void SettingsForm::showLocationText()
{
    // At most two lines, shortened in the middle so both the start of the path and the
    // library's name stay readable.
    const int available = std::max(1, m_location->width()) * locationLines;
    QString shown = m_location->fontMetrics().elidedText(m_locationText, Qt::ElideMiddle, available);
    // A path has few spaces; a zero-width space after each slash lets it wrap between folders.
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    m_location->setText(shown);
    m_location->setToolTip(m_locationText);
}

bool SettingsForm::eventFilter(QObject* watched, QEvent* event)
{
    // The event is passed on, never consumed.
    if (watched == m_location && event->type() == QEvent::Resize)
        showLocationText();
    return QWidget::eventFilter(watched, event);
}

void SettingsForm::exportFormatPicked(int index)
{
    const auto format = static_cast<PhotoExportFormat>(m_exportFormat->itemData(index).toInt());
    const std::optional<OperationHandle> handle
        = m_store.updateSettings([format](PhotoSettings& settings) { settings.exportFormat = format; });
    // No handle means the store did not start the update, so the picker is put back on the stored
    // value. Otherwise the redisplay is left to the store's signals.
    if (!handle)
        showDefaults();
}

void SettingsForm::templatePicked(int index)
{
    const QVariant data = m_template->itemData(index);
    // The None item's invalid QVariant maps to no template; any other item's data is a template
    // id.
    const std::optional<QUuid> chosen = data.isValid() ? std::optional<QUuid>(data.toUuid()) : std::nullopt;
    const std::optional<OperationHandle> handle
        = m_store.updateSettings([chosen](PhotoSettings& settings) { settings.newPhotoTemplate = chosen; });
    if (!handle)
        showDefaults();
}

} // namespace corvia
