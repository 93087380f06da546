/*
 * A dialog that starts out waiting, with a spinner and browser instructions, and that
 * showBrowserFailed() turns into a failure state: the warning replaces the spinner, the heading,
 * title and detail are rewritten, and Copy Link appears. Cancel, Escape and the close button all
 * emit cancelled; the panel reports the choice and leaves the sign-in itself to whoever listens.
 */
#include "WebSignInWaitingPanel.h"

#include "ActivitySpinner.h"
#include "SymbolView.h"
#include "TextStyle.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace HalcyraUI {

WebSignInWaitingPanel::WebSignInWaitingPanel(QWidget* window)
    : QDialog(window)
    , m_spinner(new InterfaceComponents::ActivitySpinner(WebSignInWaitingPanelMetrics::spinnerSide, this))
    , m_warning(new InterfaceComponents::SymbolView(QStringLiteral("exclamationmark.triangle.fill"),
          WebSignInWaitingPanelMetrics::spinnerSide, std::nullopt, InterfaceComponents::SystemSymbol::Weight::regular,
          this))
    , m_heading(new QLabel(tr("Continue in your browser"), this))
    , m_detail(new QLabel(tr("Sign in on the page that opened in your browser. "
                             "This window closes by itself once you\u2019re done."),
          this))
    , m_copy(new QPushButton(tr("Copy Link"), this))
    , m_cancel(new QPushButton(tr("Cancel"), this))
{
    using namespace WebSignInWaitingPanelMetrics;
    using namespace InterfaceComponents;
    setObjectName(QStringLiteral("halcyra.signIn.webWaiting"));
    setWindowTitle(m_heading->text());
    // Window-modal blocks only the asking window; without a parent the panel blocks the whole
    // application instead.
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    setFixedWidth(WebSignInWaitingPanelMetrics::width);
    // A card of its own over the page it waits on, also where no window frame sets it apart.
    setStyleSheet(QStringLiteral("QDialog { background: palette(base); border: 1px solid palette(mid); }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);

    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    // The warning waits hidden in the slot under the spinner, so the failure state only switches
    // which of the two is visible.
    m_warning->hide();
    layout->addWidget(m_warning, 0, Qt::AlignHCenter);

    QFont heading = textStyleFont(TextStyle::headline);
    m_heading->setFont(heading);
    m_heading->setAlignment(Qt::AlignHCenter);
    m_heading->setWordWrap(true);
    layout->addWidget(m_heading);

    m_detail->setFont(textStyleFont(TextStyle::callout));
    m_detail->setAlignment(Qt::AlignHCenter);
    m_detail->setWordWrap(true);
    useSecondaryTextColor(m_detail);
    layout->addWidget(m_detail);

    m_copy->setObjectName(QStringLiteral("halcyra.signIn.webCopyLink"));
    // With auto-default off, a focused button does not become the target of Enter while the panel
    // waits.
    m_copy->setAutoDefault(false);
    m_copy->hide();
    m_cancel->setObjectName(QStringLiteral("halcyra.signIn.webCancel"));
    m_cancel->setAutoDefault(false);
    layout->addSpacing(spacing);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(spacing);
    buttons->addStretch(1);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(m_copy, &QPushButton::clicked, this, &WebSignInWaitingPanel::copyLink);
    connect(m_cancel, &QPushButton::clicked, this, &WebSignInWaitingPanel::cancelled);
    // Escape and the window's close button reject the panel: the same as Cancel.
    connect(this, &QDialog::rejected, this, &WebSignInWaitingPanel::cancelled);
}

void WebSignInWaitingPanel::showBrowserFailed(const QUrl& link)
{
    // The link is kept for copyLink(); until this call it is empty, and copying does nothing.
    m_link = link;
    m_spinner->hide();
    m_warning->show();
    m_heading->setText(tr("Your browser didn\u2019t open"));
    setWindowTitle(m_heading->text());
    m_detail->setText(tr("Copy the link to the sign-in page and open it in a browser on this computer. "
                         "This window closes by itself once you\u2019re done."));
    m_copy->show();
    // Copy Link becomes the default button and takes focus, so Enter copies the link.
    m_copy->setDefault(true);
    m_copy->setFocus(Qt::OtherFocusReason);
    // The detail text changed and the warning replaced the spinner, so the height is computed
    // again at the fixed width.
    adjustSize();
}

void WebSignInWaitingPanel::copyLink()
{
    if (!m_link.isEmpty())
        QGuiApplication::clipboard()->setText(m_link.toString(QUrl::FullyEncoded));
}

} // namespace HalcyraUI
