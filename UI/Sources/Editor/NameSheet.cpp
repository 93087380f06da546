#include "NameSheet.h"

#include "SheetButtons.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace corvia {

NameSheet::NameSheet(const QString& title, const QString& action, const QString& identifier,
    std::function<void(const QString&)> save, const QString& initialName, QWidget* parent)
    : QDialog(parent)
    , m_save(std::move(save))
    , m_field(new QLineEdit(initialName, this))
    , m_confirm(new ConfirmButton(
          action, [this] { finish(); }, this))
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setFixedHeight(sheetHeight);
    setMinimumWidth(360);

    m_field->setObjectName(identifier + QStringLiteral(".name"));
    m_field->setPlaceholderText(QStringLiteral("Name"));
    // A placeholder is no name for a screen reader, and it is gone once the field has text.
    m_field->setAccessibleName(QStringLiteral("Name"));
    m_confirm->setObjectName(identifier + QStringLiteral(".save"));

    auto* heading = new QLabel(title, this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setAlignment(Qt::AlignCenter);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(new CloseButton([this] { reject(); }, this), CloseButton::role);
    buttons->addButton(m_confirm, ConfirmButton::role);

    auto* form = new QFormLayout;
    form->addRow(m_field);
    auto* column = new QVBoxLayout(this);
    column->addWidget(heading);
    column->addLayout(form);
    column->addStretch(1);
    column->addWidget(buttons);

    const auto updateConfirm = [this] { m_confirm->setEnabled(canFinish()); };
    connect(m_field, &QLineEdit::textChanged, this, updateConfirm);
    // Return in the field finishes (or does nothing for a blank name); it never reaches the
    // dialog's default button on its own.
    connect(m_field, &QLineEdit::returnPressed, this, &NameSheet::finish);
    updateConfirm();
}

bool NameSheet::canFinish() const
{
    return !m_field->text().trimmed().isEmpty();
}

void NameSheet::finish()
{
    if (!canFinish())
        return;
    if (m_save)
        m_save(m_field->text());
    accept();
}

void NameSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
}

} // namespace corvia
