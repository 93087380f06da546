#include "HalcyraSignInScreen.h"

#include "HalcyraForm.h"
#include "HalcyraSheet.h"
#include "TextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace HalcyraUI {

namespace {

SignInScreenFactory& factory()
{
    static SignInScreenFactory made;
    return made;
}

// Without a form to show: its headline alone, so the place is never blank.
QWidget* headlineOnly(QWidget* parent)
{
    auto* screen = new QWidget(parent);
    screen->setObjectName(QStringLiteral("halcyra.signIn"));
    auto* layout = new QVBoxLayout(screen);
    QLabel* headline = formText(HalcyraLayout::title(HalcyraSheet::signIn, false), screen);
    headline->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::title2));
    headline->setAlignment(Qt::AlignHCenter);
    layout->addWidget(headline);
    layout->addStretch(1);
    return screen;
}

} // namespace

void setSignInScreenFactory(SignInScreenFactory made)
{
    factory() = std::move(made);
}

QWidget* makeSignInScreen(QWidget* parent)
{
    return factory() ? factory()(parent) : headlineOnly(parent);
}

} // namespace HalcyraUI
