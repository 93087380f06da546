#include "MethodsFooter.h"

#include "Halcyra.h"

#include <QCoreApplication>

namespace HalcyraUI {

MethodsFooter::MethodsFooter(HalcyraKit::Halcyra& halcyra, QWidget* parent)
    : QLabel(parent)
    , m_halcyra(halcyra)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    connect(&halcyra, &HalcyraKit::Halcyra::signInMethodsChanged, this, &MethodsFooter::refresh);
    refresh();
}

void MethodsFooter::refresh()
{
    QString text;
    QString identifier;
    if (!m_halcyra.opensNewAccounts()) {
        text = QCoreApplication::translate(
            "MethodsFooter", "New accounts aren\u2019t open yet. Sign in with a passkey you already have.");
        identifier = QStringLiteral("halcyra.signIn.newAccountsClosed");
    } else if (!m_halcyra.offersAppleSignIn() && m_halcyra.offersAppleSignInOnTheWeb()) {
        text = QCoreApplication::translate(
            "MethodsFooter", "Sign in with Apple there, or in one click when your browser is signed in to Halcyra.");
    } else {
        text = QCoreApplication::translate("MethodsFooter", "One click when your browser is signed in to Halcyra.");
    }
    setText(text);
    setObjectName(identifier);
    setAccessibleName(text);
}

} // namespace HalcyraUI
