#pragma once

#include "HalcyraSheetContent.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QPushButton;

namespace HalcyraKit {
class Halcyra;
}

namespace HalcyraUI {

class HalcyraForm;
class HalcyraFormSection;

namespace HalcyraAccountViewMetrics {
inline constexpr int headerSpacing = 30;
inline constexpr int footerSpacing = 6;
inline constexpr int symbolSide = 16;
} // namespace HalcyraAccountViewMetrics

// The signed-in account as a grouped form: who is signed in, adding a passkey, the maker's apps
// (left out inside the account service's own app), the outcome of the last sign-out-everywhere
// or deletion, the host's own settings rows, and the ways out: sign out here, sign out
// everywhere and delete the account, the last two after a confirmation. The account object is
// the one of the host's values when the view is made. Every control is disabled while the
// account object is working. Each time the view is shown it refreshes the account.
//
// Operations run on their own: the view neither waits for them nor stops them, and one that
// ends after the view closed changes nothing. A cancelled operation shows nothing; any other
// failure shows its own text. After signing out or deleting, the view closes its presentation
// only where the host lets it (dismisses-when-done, and presented).
class HalcyraAccountView final : public QWidget {
    Q_OBJECT

public:
    // `appSettings`, when given, is placed in the form between the outcome and sign-out.
    explicit HalcyraAccountView(QWidget* parent, QWidget* appSettings = nullptr);

    // The outcome of the last sign-out-everywhere or deletion, and of the last add-passkey.
    const std::optional<QString>& message() const { return m_message; }
    const std::optional<QString>& passkeyMessage() const { return m_passkeyMessage; }

    HalcyraForm* form() const { return m_form; }
    // The confirmation on screen, if any.
    QMessageBox* confirmation() const { return m_confirmation; }
    // The apps sheet, while it is open.
    HalcyraSheetContent* appsSheet() const { return m_appsSheet; }
    bool hasAppsSection() const;

    void addPasskey();
    void signOut();
    void confirmSignOutEverywhere();
    void confirmDelete();
    void showApps();

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Operation { addPasskey, signOutEverywhere, deleteAccount };
    enum class Answer { message, passkeyMessage };

    void buildSignInSection();
    void updateIdentity();
    void updateMessages();
    void updateWorking();
    void confirm(const QString& title, const QString& text, const QString& action, const QString& identifier,
        Operation operation);
    // Clears both outcomes, then runs `operation` without waiting for it; its failure goes to
    // `answer`.
    void run(Answer answer, Operation operation);
    void dismissIfDone();
    static QCoro::Task<> perform(
        QPointer<HalcyraAccountView> self, QPointer<HalcyraKit::Halcyra> halcyra, Answer answer, Operation operation);
    static QCoro::Task<> performSignOut(QPointer<HalcyraAccountView> self, QPointer<HalcyraKit::Halcyra> halcyra);
    static QCoro::Task<> refreshAccount(QPointer<HalcyraKit::Halcyra> halcyra);

    QPointer<HalcyraKit::Halcyra> m_halcyra;
    HalcyraForm* m_form;
    QWidget* m_headerStack = nullptr;
    QWidget* m_identityHeader = nullptr;
    QLabel* m_passkeyLabel = nullptr;
    HalcyraFormSection* m_messageSection = nullptr;
    QLabel* m_messageLabel = nullptr;
    QPointer<QMessageBox> m_confirmation;
    QPointer<HalcyraSheetContent> m_appsSheet;
    std::optional<QString> m_message;
    std::optional<QString> m_passkeyMessage;
};

} // namespace HalcyraUI
