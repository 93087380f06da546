#pragma once

#include "GroupedSection.h"
#include "UserDefaults.h"

class QCheckBox;

namespace SkerrowUI {

// The settings section with which the user gives or withdraws consent to share diagnostics:
// a "Diagnostics" header, the "Share diagnostics" switch and a footer saying what is shared.
// The switch shows the stored choice (on when none is stored); flipping it stores the new
// choice through SkerrowApp::setConsent, which also tells a running service, and a choice
// stored anywhere else in the application shows here too. It works with or without a service.
// It is a grouped section like the host's own, so in a settings form its header, plate and
// footer match the sections beside it.
class DiagnosticsSection : public InterfaceComponents::GroupedSection {
    Q_OBJECT
public:
    explicit DiagnosticsSection(QWidget* parent = nullptr);
    DiagnosticsSection(Platform::UserDefaults defaults, QWidget* parent = nullptr);

    static QString footerText();

    QCheckBox* toggle() const { return m_switch; }

private:
    void userToggled(bool on);
    void showConsent(bool consent);

    Platform::UserDefaults m_defaults;
    QCheckBox* m_switch = nullptr;
};

} // namespace SkerrowUI
