#include "HalcyraPane.h"

#include "ActivitySpinner.h"
#include "HalcyraAccountView.h"
#include "HalcyraEnvironment.h"
#include "HalcyraSignInScreen.h"
#include "SymbolView.h"
#include "TextStyle.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace HalcyraUI {

using Phase = HalcyraKit::Halcyra::Phase;

namespace {

QWidget* loadingView(QWidget* parent)
{
    auto* frame = new QWidget(parent);
    frame->setObjectName(QStringLiteral("halcyra.settings.loading"));
    frame->setMinimumHeight(HalcyraPaneMetrics::loadingHeight);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(new InterfaceComponents::ActivitySpinner(InterfaceComponents::ActivitySpinner::regularSide), 0,
        Qt::AlignCenter);
    return frame;
}

// In place of the spinner while the keychain does not answer: the account cannot be read, and
// the page says why instead of waiting without end.
QWidget* keychainUnresponsiveView(QWidget* parent)
{
    using namespace InterfaceComponents;
    auto* frame = new QWidget(parent);
    frame->setObjectName(QStringLiteral("halcyra.settings.keychainUnresponsive"));
    frame->setMinimumHeight(HalcyraPaneMetrics::loadingHeight);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(HalcyraPaneMetrics::noticeMargin, HalcyraPaneMetrics::noticeMargin,
        HalcyraPaneMetrics::noticeMargin, HalcyraPaneMetrics::noticeMargin);
    layout->setSpacing(HalcyraPaneMetrics::noticeSpacing);
    layout->addStretch(1);
    layout->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"),
                          HalcyraPaneMetrics::noticeSymbolSize, std::nullopt, SystemSymbol::Weight::regular, frame),
        0, Qt::AlignHCenter);
    const QString headline = QCoreApplication::translate("HalcyraPane", "Your keyring isn\u2019t answering");
    const QString detail = QCoreApplication::translate("HalcyraPane",
        "Your sign-in is kept in this computer\u2019s keyring, which hasn\u2019t answered. Your account shows "
        "here as soon as it does.");
    auto* title = new QLabel(headline, frame);
    title->setFont(textStyleFont(TextStyle::headline));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* body = new QLabel(detail, frame);
    body->setFont(textStyleFont(TextStyle::callout));
    body->setAlignment(Qt::AlignHCenter);
    body->setWordWrap(true);
    useSecondaryTextColor(body);
    layout->addWidget(body);
    layout->addStretch(1);
    frame->setAccessibleName(headline);
    frame->setAccessibleDescription(detail);
    return frame;
}

} // namespace

HalcyraPane::HalcyraPane(int width, QWidget* parent)
    : QWidget(parent)
    , m_halcyra(HalcyraEnvironment::halcyra(this))
    , m_width(width)
{
    setObjectName(QStringLiteral("halcyra.pane"));
    HalcyraEnvironment::setDismissesWhenDone(this, false);
    HalcyraEnvironment::setIsSettingsPane(this, true);
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The pane is as tall as the view it shows, and no taller.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // On the next turn of the event loop: the account object may announce a phase while it holds
    // the keychain lock, and the view that comes next may start a request at once (the sign-in
    // form asks for the sign-in methods), which must never go out under that lock.
    if (m_halcyra) {
        connect(m_halcyra, &HalcyraKit::Halcyra::phaseChanged, this, &HalcyraPane::follow, Qt::QueuedConnection);
        connect(m_halcyra, &HalcyraKit::Halcyra::isKeychainUnresponsiveChanged, this, &HalcyraPane::follow,
            Qt::QueuedConnection);
    }
    follow();
}

void HalcyraPane::follow()
{
    const Phase phase = m_halcyra ? m_halcyra->phase() : Phase::loading;
    const bool keychainUnresponsive = phase == Phase::loading && m_halcyra && m_halcyra->isKeychainUnresponsive();
    if (m_shown == phase && m_shownKeychainUnresponsive == keychainUnresponsive)
        return;
    m_shown = phase;
    m_shownKeychainUnresponsive = keychainUnresponsive;
    if (m_current) {
        // Later: the switch may come from a click inside the view that goes.
        m_current->hide();
        m_current->setParent(nullptr);
        m_current->deleteLater();
    }
    switch (phase) {
    case Phase::loading:
        m_current = keychainUnresponsive ? keychainUnresponsiveView(this) : loadingView(this);
        break;
    case Phase::signedOut:
        m_current = makeSignInScreen(this);
        break;
    case Phase::signedIn:
        m_current = new HalcyraAccountView(this);
        m_current->setFixedHeight(HalcyraPaneMetrics::accountHeight);
        break;
    }
    m_current->setFixedWidth(m_width);
    layout()->addWidget(m_current);
    m_current->show();
}

} // namespace HalcyraUI
