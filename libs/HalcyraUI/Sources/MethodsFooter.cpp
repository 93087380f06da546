/*
 * Keeps the label's sentence, object name and accessible name in step with the offered sign-in
 * methods, refreshing once at construction and again on each signInMethodsChanged.
 */
#include "MethodsFooter.h"

#include "Halcyra.h"

#include <QCoreApplication>

namespace HalcyraUI {

MethodsFooter::MethodsFooter(HalcyraKit::Halcyra& halcyra, QWidget* parent)
    : QLabel(parent)
    , m_halcyra(halcyra)
{
    // Plain text keeps the translated sentence from being read as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    connect(&halcyra, &HalcyraKit::Halcyra::signInMethodsChanged, this, &MethodsFooter::refresh);
    refresh();
}

void MethodsFooter::refresh()
{
    QString text;
    QString identifier;
    // Only the closed-accounts sentence carries an identifier; the other branch leaves it empty,
    // which clears a name set by an earlier refresh.
    if (!m_halcyra.opensNewAccounts()) {
        text = QCoreApplication::translate(
            "MethodsFooter", "New accounts aren\u2019t open yet. Sign in with a passkey you already have.");
        identifier = QStringLiteral("halcyra.signIn.newAccountsClosed");
    } else {
        // This build offers no Sign in with Apple, so the sentence speaks of the browser alone.
        text = QCoreApplication::translate("MethodsFooter", "One click when your browser is signed in to Halcyra.");
    }
    setText(text);
    setObjectName(identifier);
    setAccessibleName(text);
}

} // namespace HalcyraUI
