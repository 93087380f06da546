#include "WebSignInWaitingPanel.h"

#include "ActivitySpinner.h"
#include "TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace HalcyraUI {

WebSignInWaitingPanel::WebSignInWaitingPanel(QWidget* window)
    : QDialog(window)
    , m_heading(new QLabel(tr("Continue in your browser"), this))
    , m_cancel(new QPushButton(tr("Cancel"), this))
{
    using namespace WebSignInWaitingPanelMetrics;
    using namespace InterfaceComponents;
    setObjectName(QStringLiteral("halcyra.signIn.webWaiting"));
    setWindowTitle(m_heading->text());
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    setFixedWidth(WebSignInWaitingPanelMetrics::width);
    // A card of its own over the page it waits on, also where no window frame sets it apart.
    setStyleSheet(QStringLiteral("QDialog { background: palette(base); border: 1px solid palette(mid); }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);

    auto* spinner = new ActivitySpinner(spinnerSide, this);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);

    QFont heading = textStyleFont(TextStyle::headline);
    m_heading->setFont(heading);
    m_heading->setAlignment(Qt::AlignHCenter);
    m_heading->setWordWrap(true);
    layout->addWidget(m_heading);

    auto* detail = new QLabel(tr("Sign in on the page that opened in your browser. "
                                 "This window closes by itself once you\u2019re done."),
        this);
    detail->setFont(textStyleFont(TextStyle::callout));
    detail->setAlignment(Qt::AlignHCenter);
    detail->setWordWrap(true);
    useSecondaryTextColor(detail);
    layout->addWidget(detail);

    m_cancel->setObjectName(QStringLiteral("halcyra.signIn.webCancel"));
    m_cancel->setAutoDefault(false);
    layout->addSpacing(spacing);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);

    connect(m_cancel, &QPushButton::clicked, this, &WebSignInWaitingPanel::cancelled);
    // Escape and the window's close button reject the panel: the same as Cancel.
    connect(this, &QDialog::rejected, this, &WebSignInWaitingPanel::cancelled);
}

} // namespace HalcyraUI
