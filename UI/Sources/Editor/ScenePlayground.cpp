/*
 * Builds the generator's preview sheet and presents it. The sheet's constructor writes the scene
 * file first, loads the picture back from that path and scales it for the screen. If writing
 * throws, the error's message takes the picture's place and Use Scene is disabled. present opens
 * the sheet window-modally. When the sheet finishes, present schedules its deletion and hands the
 * caller the sheet's path, but only if the sheet was accepted.
 */
#include "ScenePlayground.h"

#include "SceneGenerator.h"
#include "SheetButtons.h"
#include "TextStyle.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <exception>

namespace corvia {

using InterfaceComponents::TextStyle;

ScenePreviewSheet::ScenePreviewSheet(const QString& prompt, QWidget* parent)
    : QDialog(parent)
    , m_preview(new QLabel(this))
    , m_use(new ConfirmButton(
          QStringLiteral("Use Scene"), [this] { accept(); }, this))
{
    setObjectName(QStringLiteral("corvia.playground"));
    setWindowTitle(QStringLiteral("Generated Scene"));
    setWindowModality(Qt::WindowModal);
    m_use->setObjectName(QStringLiteral("corvia.playground.use"));
    m_use->setDefault(true);

    m_preview->setObjectName(QStringLiteral("corvia.playground.preview"));
    m_preview->setFixedSize(previewWidth, previewHeight);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setWordWrap(true);
    try {
        // The file is written before anything is shown, and the picture is loaded from that same
        // path, so what the sheet shows is what Use Scene reports.
        m_path = SceneGenerator::write(prompt);
        const QImage scene(*m_path);
        // The preview is scaled to its size times the device pixel ratio, then tagged with that
        // ratio, so it stays sharp on dense screens: at ratio 2 the 3:2 scene becomes 840×560
        // pixels shown in the 420×280 label.
        const qreal ratio = devicePixelRatioF();
        QPixmap shown = QPixmap::fromImage(
            scene.scaled(QSize(previewWidth, previewHeight) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        shown.setDevicePixelRatio(ratio);
        m_preview->setPixmap(shown);
        // A picture has no text for a screen reader to read: it is named, and described by the
        // words it was made from.
        m_preview->setAccessibleName(QStringLiteral("Generated scene"));
        m_preview->setAccessibleDescription(prompt.simplified());
    } catch (const std::exception& error) {
        m_preview->setText(QString::fromUtf8(error.what()));
        // With no file, Use Scene would have nothing to report, so only Close is left usable.
        m_use->setEnabled(false);
    }

    // The description under the picture, on at most about three lines however long it is.
    const QFont footnote = InterfaceComponents::textStyleFont(TextStyle::footnote);
    auto* description = new QLabel(
        QFontMetrics(footnote).elidedText(prompt.simplified(), Qt::ElideRight, descriptionLines * previewWidth), this);
    description->setFont(footnote);
    description->setWordWrap(true);
    description->setMaximumWidth(previewWidth);
    description->setTextFormat(Qt::PlainText);
    InterfaceComponents::useSecondaryTextColor(description);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(new CloseButton([this] { reject(); }, this), CloseButton::role);
    buttons->addButton(m_use, ConfirmButton::role);

    auto* column = new QVBoxLayout(this);
    column->addWidget(m_preview, 0, Qt::AlignHCenter);
    column->addWidget(description);
    column->addStretch(1);
    column->addWidget(buttons);
}

void GeneratedScenePlayground::present(
    QWidget* parent, const QString& prompt, std::function<void(std::optional<QString>)> closed)
{
    auto* sheet = new ScenePreviewSheet(prompt, parent);
    QObject::connect(sheet, &QDialog::finished, sheet, [sheet, closed = std::move(closed)](int result) {
        // Deletion is deferred because the sheet is still emitting finished; its path is read on
        // the next line, before the deletion happens.
        sheet->deleteLater();
        if (closed)
            closed(result == QDialog::Accepted ? sheet->scenePath() : std::nullopt);
    });
    sheet->open();
}

} // namespace corvia
