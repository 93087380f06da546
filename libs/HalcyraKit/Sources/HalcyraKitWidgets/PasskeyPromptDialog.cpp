/*
 * Builds the passkey prompt: a fixed-width, window-modal dialog with a word-wrapped instruction
 * chosen by ceremony and one Cancel button. Cancel rejects the dialog. The object names let tests
 * find the dialog, its message and its button.
 */
#include "PasskeyPromptDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace HalcyraKit {

namespace PasskeyPromptMetrics {
constexpr int width = 340;
constexpr int margin = 20;
constexpr int spacing = 16;
} // namespace PasskeyPromptMetrics

PasskeyPromptDialog::PasskeyPromptDialog(PasskeyCeremony ceremony, QWidget* anchor)
    : QDialog(anchor)
{
    setObjectName(QStringLiteral("halcyra.passkey.prompt"));
    setWindowTitle(tr("Passkey"));
    // WindowModal blocks only the anchor's window; the application's other windows stay usable.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(PasskeyPromptMetrics::width);

    m_message = new QLabel(message(ceremony), this);
    m_message->setObjectName(QStringLiteral("halcyra.passkey.prompt.message"));
    m_message->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    m_cancel->setObjectName(QStringLiteral("halcyra.passkey.prompt.cancel"));
    // Routing the button box's rejection to reject makes Cancel emit QDialog::rejected, the same
    // signal Escape and closing produce.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(PasskeyPromptMetrics::margin, PasskeyPromptMetrics::margin, PasskeyPromptMetrics::margin,
        PasskeyPromptMetrics::margin);
    layout->setSpacing(PasskeyPromptMetrics::spacing);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
}

QString PasskeyPromptDialog::message(PasskeyCeremony ceremony)
{
    switch (ceremony) {
    case PasskeyCeremony::signIn:
        return tr("Touch your security key to sign in with your passkey.");
    case PasskeyCeremony::registration:
        return tr("Touch your security key to save a passkey on it.");
    }
    // Every enumerator returns above, so only a value outside the enumeration reaches this line.
    Q_UNREACHABLE();
}

} // namespace HalcyraKit
