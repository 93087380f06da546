/*
 * Supplies the default install confirmation: a blocking, application-modal message box whose
 * completion gets true only when its accept button was clicked.
 */
#include "UpdateConfirmationAlert.h"

#include <QMessageBox>
#include <QPushButton>

namespace UpdaterKit {

SilentUpdaterUserDriver::ConfirmInstall defaultUpdateConfirmation()
{
    return [](const std::optional<QString>&, std::function<void(bool)> completion) {
        QMessageBox alert;
        alert.setObjectName(QStringLiteral("updates.confirmInstall"));
        alert.setText(QStringLiteral("Install Update"));
        alert.setInformativeText(QStringLiteral("The app will quit and reopen to finish the update."));
        QPushButton* update = alert.addButton(QStringLiteral("Update and Relaunch"), QMessageBox::AcceptRole);
        alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        alert.setDefaultButton(update);
        alert.setWindowModality(Qt::ApplicationModal);
        // exec runs a nested event loop until the alert closes, so the completion runs before the
        // callback returns; closing the window gives false.
        alert.exec();
        completion(alert.clickedButton() == update);
    };
}

} // namespace UpdaterKit
