#pragma once

#include "PasskeyPresenter.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace HalcyraKit {

// The prompt shown while a security key waits for a touch: a short instruction and Cancel,
// window-modal on the window it belongs to. Cancel, Escape and closing the prompt all reject it.
class PasskeyPromptDialog : public QDialog {
    Q_OBJECT

public:
    PasskeyPromptDialog(PasskeyCeremony ceremony, QWidget* anchor);

    // What the prompt asks of the user for `ceremony`.
    static QString message(PasskeyCeremony ceremony);

private:
    QLabel* m_message = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace HalcyraKit
