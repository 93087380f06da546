#pragma once

#include "UserDefaults.h"

#include <QWidget>

class QCheckBox;
class QLabel;

namespace SkerrowUI {

// The settings section with which the user gives or withdraws consent to share diagnostics:
// a "Diagnostics" header, the "Share diagnostics" switch and a footer saying what is shared.
// The switch shows the stored choice (on when none is stored); flipping it stores the new
// choice through SkerrowApp::setConsent, which also tells a running service, and a choice
// stored anywhere else in the application shows here too. It works with or without a service.
class DiagnosticsSection : public QWidget {
    Q_OBJECT
public:
    explicit DiagnosticsSection(QWidget* parent = nullptr);
    DiagnosticsSection(Platform::UserDefaults defaults, QWidget* parent = nullptr);

    static QString footerText();

    QLabel* header() const { return m_header; }
    QCheckBox* toggle() const { return m_switch; }
    QLabel* footer() const { return m_footer; }

private:
    void userToggled(bool on);
    void showConsent(bool consent);

    Platform::UserDefaults m_defaults;
    QLabel* m_header = nullptr;
    QCheckBox* m_switch = nullptr;
    QLabel* m_footer = nullptr;
};

} // namespace SkerrowUI
