/*
 * Shows where the photo library is stored, as a symbol beside a wrapping footnote line built from
 * a PhotoStorageStatus. setStatus ignores a status equal to the current one, and fill updates the
 * symbol, the text and the accessible name together.
 */
#include "StorageStatusLabel.h"

#include "TemplateSymbols.h"
#include "TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace corvia {

using namespace InterfaceComponents;

StorageStatusLabel::StorageStatusLabel(const PhotoStorageStatus& status, QWidget* parent)
    : QWidget(parent)
    , m_symbol(new TemplateSymbolView(symbolName(status), symbolSize, secondaryTextColor(palette()), this))
    , m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("corvia.storage"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    // The symbol sits on the first line of the text however many lines it wraps onto.
    m_symbol->setFixedSize(symbolSize, QFontMetrics(textStyleFont(TextStyle::footnote)).height());
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    m_text->setFont(textStyleFont(TextStyle::footnote));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    // The whole line speaks as one element; its parts stay silent.
    m_text->setAccessibleName(QString());
    row->addWidget(m_text, 1);
    m_status = status;
    fill();
}

void StorageStatusLabel::setStatus(const PhotoStorageStatus& status)
{
    // An equal status changes nothing, so the symbol and text are not redrawn.
    if (status == m_status)
        return;
    m_status = status;
    fill();
}

void StorageStatusLabel::fill()
{
    m_symbol->setName(symbolName(m_status));
    m_text->setText(title(m_status));
    // The whole widget carries the title as its name, since the label's own name is blanked.
    setAccessibleName(title(m_status));
}

QString StorageStatusLabel::title(const PhotoStorageStatus& status)
{
    if (status.location == PhotoLibraryLocation::device)
        return QStringLiteral("In Documents \u203A Corvia, on this computer");
    // Zero or a negative count gives no download note. A count of 1 gives "1 item is downloading."
    // and 3 gives "3 items are downloading."
    if (status.downloading <= 0)
        return QStringLiteral("In Documents \u203A Corvia, in the synced folder");
    return QStringLiteral("In the synced folder. %1 %2 downloading.")
        .arg(QString::number(status.downloading),
            status.downloading == 1 ? QStringLiteral("item is") : QStringLiteral("items are"));
}

QString StorageStatusLabel::symbolName(const PhotoStorageStatus& status)
{
    // Any location but the device uses the cloud symbol.
    return status.location == PhotoLibraryLocation::device ? QStringLiteral("internaldrive") : QStringLiteral("icloud");
}

} // namespace corvia
