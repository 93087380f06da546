/*
 * Builds a grouped settings section whose single checkbox mirrors the diagnostics consent held in
 * a UserDefaults store. A flip by the user goes to userToggled, which stores the choice through
 * SkerrowApp::setConsent and then reads the store back. A consentStored signal from the shared
 * notifier goes straight to showConsent. showConsent is the only place the checkbox state is set,
 * and it silences the checkbox while doing so.
 */
#include "DiagnosticsSection.h"

#include "SkerrowConfiguration.h"
#include "SkerrowConsentNotifier.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>

namespace SkerrowUI {

// Delegates to the other constructor with the standard defaults store.
DiagnosticsSection::DiagnosticsSection(QWidget* parent)
    : DiagnosticsSection(Platform::UserDefaults::standard(), parent)
{
}

DiagnosticsSection::DiagnosticsSection(Platform::UserDefaults defaults, QWidget* parent)
    : GroupedSection(tr("Diagnostics"), parent)
    , m_defaults(std::move(defaults))
{
    setObjectName(QStringLiteral("skerrow.diagnosticsSection"));
    header()->setObjectName(QStringLiteral("skerrow.diagnosticsSection.header"));

    m_switch = new QCheckBox(tr("Share diagnostics"), plate());
    m_switch->setObjectName(QStringLiteral("skerrow.shareDiagnostics"));
    m_switch->setAccessibleName(tr("Share diagnostics"));
    addRow(m_switch);

    footer()->setText(footerText());
    footer()->setObjectName(QStringLiteral("skerrow.diagnosticsSection.footer"));

    // Called before the toggled connection exists, so this first setChecked cannot reach
    // userToggled.
    showConsent(SkerrowKit::SkerrowApp::savedConsent(m_defaults));
    // The switch never sets itself: the stored choice flows back through the notifier.
    connect(m_switch, &QCheckBox::toggled, this, &DiagnosticsSection::userToggled);
    connect(&SkerrowKit::SkerrowApp::ConsentNotifier::instance(),
        &SkerrowKit::SkerrowApp::ConsentNotifier::consentStored, this, &DiagnosticsSection::showConsent);
}

QString DiagnosticsSection::footerText()
{
    return tr("Sends crash and freeze reports and how features perform, to help fix problems. A crash report can "
              "include text or media the app had open. Turning this off deletes unsent reports.");
}

void DiagnosticsSection::userToggled(bool on)
{
    // The state shown afterwards comes from the store, not from `on`, so a choice that was not
    // stored springs back.
    SkerrowKit::SkerrowApp::setConsent(on, m_defaults);
    // Stored elsewhere than where this section reads (or refused): show what is stored.
    showConsent(SkerrowKit::SkerrowApp::savedConsent(m_defaults));
}

void DiagnosticsSection::showConsent(bool consent)
{
    // Without the blocker, setChecked would emit toggled and run userToggled, storing again the
    // value just read back.
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(consent);
}

} // namespace SkerrowUI
