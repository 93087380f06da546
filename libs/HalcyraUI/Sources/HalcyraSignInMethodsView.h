#pragma once

#include "HalcyraSignInPrompt.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace HalcyraKit {
class Halcyra;
}

namespace HalcyraUI {

class HalcyraWebAuthenticationSession;
class MethodsFooter;
class SignInErrorLine;

namespace HalcyraSignInMetrics {
// The page layout's column and its spacing.
inline constexpr int pageColumnMaxWidth = 320;
inline constexpr int pageSpacing = 20;
inline constexpr int pageGroupSpacing = 8;
// The form layout: space between its sections and inside them.
inline constexpr int formSectionSpacing = 12;
inline constexpr int formRowSpacing = 8;
inline constexpr int headerSymbolSize = 28;
inline constexpr int headerTextSpacing = 2;
inline constexpr int webGroupSpacing = 4;
inline constexpr int errorSymbolSize = 13;
// A code has at least this many characters before it can be sent.
inline constexpr int codeLength = 6;
} // namespace HalcyraSignInMetrics

// The sign-in form: every method the account object offers for this app, drawn either as
// sections of a grouped form (`form`) or as the centred column of the first run's sign-up page
// (`page`). It keeps only what the user types and the last error; whether a code is on its way
// lives in the account object, so every form on screen shows the same stage.
//
// Sign in with Apple is not offered: the desktop has no such authorisation service, and the
// account object never offers it in this build.
class HalcyraSignInMethods final : public QWidget {
    Q_OBJECT

public:
    enum class Layout { form, page };
    enum class Field { email, code };

    // `halcyra` outlives the form. The web sign-in runs in `webSession`, the application's
    // shared session when none is given.
    HalcyraSignInMethods(HalcyraKit::Halcyra& halcyra, HalcyraSignInPrompt prompt, Layout layout,
        QWidget* parent = nullptr, HalcyraWebAuthenticationSession* webSession = nullptr);

    Layout layout() const { return m_layout; }
    const HalcyraSignInPrompt& prompt() const { return m_prompt; }
    const std::optional<QString>& error() const { return m_error; }

    // The actions behind the buttons, for hosts and tests.
    void sendCode();
    void signInWithCode();
    void signInOnTheWeb();
    void signInWithPasskey();
    void changeEmail();

    QLineEdit* emailField() const { return m_email; }
    QLineEdit* codeField() const { return m_code; }
    QLabel* codeSentLabel() const { return m_codeSent; }
    MethodsFooter* footer() const { return m_footer; }
    SignInErrorLine* errorLine() const { return m_errorLine; }

protected:
    bool event(QEvent* event) override;

private:
    using Then = std::function<void(HalcyraSignInMethods&)>;

    // Runs a sign-in step in a task of its own that the form neither keeps nor cancels. The
    // form may be gone when the step ends; then nothing of it is touched. `then` runs after a
    // step that succeeded; with `finish`, a finished sign-in closes a presentation that allows
    // it. A cancellation ends silently; any other failure shows its message.
    void attempt(bool finish, QCoro::Task<> body, Then then = {});
    static QCoro::Task<> run(QPointer<HalcyraSignInMethods> form, bool finish, QCoro::Task<> body, Then then);
    static QCoro::Task<> webSignIn(
        HalcyraKit::Halcyra* halcyra, QPointer<HalcyraWebAuthenticationSession> session, QPointer<QWidget> window);

    void buildForm();
    void buildPage();
    QWidget* buildHeader();
    QWidget* buildEmailFields();
    void setError(std::optional<QString> error);
    void setFocusTo(Field field);
    void refresh();
    void refreshButtons();

    HalcyraKit::Halcyra& m_halcyra;
    HalcyraSignInPrompt m_prompt;
    Layout m_layout;
    QPointer<HalcyraWebAuthenticationSession> m_webSession;
    std::optional<QString> m_error;

    QLabel* m_headline = nullptr;
    QPushButton* m_web = nullptr;
    MethodsFooter* m_footer = nullptr;
    QPushButton* m_passkey = nullptr;
    QWidget* m_emailSection = nullptr;
    QWidget* m_addressStage = nullptr;
    QWidget* m_codeStage = nullptr;
    QLineEdit* m_email = nullptr;
    QPushButton* m_send = nullptr;
    QLineEdit* m_code = nullptr;
    QPushButton* m_verify = nullptr;
    QLabel* m_codeSent = nullptr;
    QWidget* m_errorSection = nullptr;
    SignInErrorLine* m_errorLine = nullptr;
};

} // namespace HalcyraUI
