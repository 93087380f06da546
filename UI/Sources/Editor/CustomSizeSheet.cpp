/*
 * Builds the custom canvas size form and the dialog that presents it. Each time the sheet opens it
 * makes a new QDialog holding a new CustomSizeForm; "Set size" stores the parsed size in the
 * sheet's m_chosen through the form's apply callback and then finishes the dialog. The dialog's
 * finished signal runs dismissed, which drops the dialog, emits presentedChanged(false) and only
 * then hands a held size to the sheet's apply. Close, Escape and closing the window also finish
 * the dialog but hold no size, so apply is not called for them.
 */
#include "CustomSizeSheet.h"

#include "PixelSideText.h"
#include "SheetButtons.h"
#include "TextStyle.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <utility>

namespace corvia {

using InterfaceComponents::TextStyle;

namespace {

QLineEdit* pixelField(int side, const QString& identifier, QWidget* parent)
{
    // The field starts with the current side as text, so Set size without edits gives back the
    // same size.
    auto* field = new QLineEdit(QString::number(side), parent);
    field->setObjectName(identifier);
    field->setPlaceholderText(QStringLiteral("Pixels"));
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Digits of equal width keep typed sizes lined up under each other.
    field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return field;
}

} // namespace

CustomSizeForm::CustomSizeForm(
    PixelSize canvas, std::function<void(PixelSize)> apply, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_apply(std::move(apply))
    , m_dismiss(std::move(dismiss))
    , m_width(pixelField(canvas.width, QStringLiteral("corvia.canvas.width"), this))
    , m_height(pixelField(canvas.height, QStringLiteral("corvia.canvas.height"), this))
    , m_close(new CloseButton(
          [this] {
              // Inside the sheet this callback ends the dialog as accepted too, just as Set size
              // does; only the held size tells the two apart.
              if (m_dismiss)
                  m_dismiss();
          },
          this))
    , m_setSize(new ConfirmButton(
          QStringLiteral("Set size"), [this] { setSize(); }, this))
{
    m_setSize->setObjectName(QStringLiteral("corvia.canvas.apply"));
    // Return in either field reaches the sheet, which presses its default button.
    m_setSize->setDefault(true);

    auto* title = new QLabel(QStringLiteral("Custom size"), this);
    title->setFont(InterfaceComponents::textStyleFont(TextStyle::headline));
    title->setAlignment(Qt::AlignCenter);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(QStringLiteral("Width"), m_width);
    form->addRow(QStringLiteral("Height"), m_height);

    auto* footer = new QLabel(QStringLiteral("64 to 4096 pixels on each side"), this);
    footer->setFont(InterfaceComponents::textStyleFont(TextStyle::footnote));
    footer->setAlignment(Qt::AlignRight);
    InterfaceComponents::useSecondaryTextColor(footer);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_close, CloseButton::role);
    buttons->addButton(m_setSize, ConfirmButton::role);

    auto* column = new QVBoxLayout(this);
    column->addWidget(title);
    column->addSpacing(6);
    column->addLayout(form);
    column->addWidget(footer);
    column->addStretch(1);
    column->addWidget(buttons);
}

std::optional<CustomSizeForm::Field> CustomSizeForm::field() const
{
    if (m_width->hasFocus())
        return Field::width;
    if (m_height->hasFocus())
        return Field::height;
    return std::nullopt;
}

void CustomSizeForm::setSize()
{
    const PixelSize size { pixelSideFromText(m_width->text()), pixelSideFromText(m_height->text()) };
    // apply has to run before dismiss: dismissing ends the dialog, whose finished signal runs the
    // sheet's dismissed, and that reads the size apply stored.
    if (m_apply)
        m_apply(size);
    if (m_dismiss)
        m_dismiss();
}

void CustomSizeForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // With the width focused and selected, typing replaces it at once.
    m_width->setFocus(Qt::OtherFocusReason);
    m_width->selectAll();
}

CustomSizeSheet::CustomSizeSheet(QWidget* host, std::function<PixelSize()> canvas, std::function<void(PixelSize)> apply)
    : QObject(host)
    , m_host(host)
    , m_canvas(std::move(canvas))
    , m_apply(std::move(apply))
{
}

CustomSizeSheet::~CustomSizeSheet()
{
    // The sheet goes with its owner; nothing is applied any more.
    if (m_dialog) {
        // Disconnecting first keeps any signal the dialog sends while it is deleted from reaching
        // dismissed on a sheet being destroyed.
        m_dialog->disconnect(this);
        delete m_dialog;
    }
}

void CustomSizeSheet::setPresented(bool presented)
{
    // Opening an open sheet or closing a closed one does nothing, so no second dialog is made.
    if (presented == isPresented())
        return;
    if (!presented) {
        // reject ends the dialog through finished, which runs dismissed; no size is held at this
        // point, so nothing is applied.
        m_dialog->reject();
        return;
    }
    // Clears any size left from an earlier opening.
    m_chosen.reset();
    auto* dialog = new QDialog(m_host);
    dialog->setWindowTitle(QStringLiteral("Custom size"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumWidth(sheetWidth);
    // Without a canvas callback the form starts from a default PixelSize.
    auto* form = new CustomSizeForm(
        m_canvas ? m_canvas() : PixelSize {}, [this](PixelSize size) { m_chosen = size; },
        [dialog] { dialog->done(QDialog::Accepted); }, dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    m_dialog = dialog;
    m_form = form;
    // finished covers every way out: the buttons, Escape and closing the window.
    connect(dialog, &QDialog::finished, this, &CustomSizeSheet::dismissed);
    // open shows the dialog window-modal and returns at once; the result arrives later through
    // finished.
    dialog->open();
    emit presentedChanged(true);
}

void CustomSizeSheet::dismissed()
{
    if (m_dialog) {
        m_dialog->disconnect(this);
        // dismissed runs inside the dialog's own finished signal, so the dialog is deleted later
        // rather than under its own emission.
        m_dialog->deleteLater();
    }
    m_dialog = nullptr;
    m_form = nullptr;
    emit presentedChanged(false);
    // std::exchange empties m_chosen before apply runs, so a size is handed over at most once.
    if (const std::optional<PixelSize> chosen = std::exchange(m_chosen, std::nullopt); chosen && m_apply)
        m_apply(*chosen);
}

} // namespace corvia
