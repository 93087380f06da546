#pragma once

#include "GroupedSection.h"
#include "RawValueEnum.h"

#include <optional>

class QLabel;
class QPushButton;

namespace SkerrowUI {

// A settings section with a "Report a Problem…" button that opens the feedback window for a
// report from the settings. Without a running diagnostics service the button is disabled and a
// footer says why; with one there is no footer. Whether a service runs is asked when the
// section is built. This application reaches the feedback window through the Help menu and
// places no such section. Like the diagnostics section it is a grouped section, as a settings
// form's own sections are.
class FeedbackSection : public InterfaceComponents::GroupedSection {
    Q_OBJECT
public:
    explicit FeedbackSection(QWidget* parent = nullptr);

    QPushButton* reportButton() const { return m_report; }
    // Null while a service runs.
    QLabel* unavailable() const { return m_unavailable; }

private:
    QPushButton* m_report = nullptr;
    QLabel* m_unavailable = nullptr;
};

// The names of the feedback form's launch screens, for a host that prepares states for its
// screenshots or interface tests. Nothing in this application reads them.
enum class FeedbackLaunchScreen { form, withoutDiagnostics, draft };

// Reporting by shaking the device does not exist on this platform: the content, unchanged.
inline QWidget* shakeToReport(QWidget* content)
{
    return content;
}

} // namespace SkerrowUI

template <> struct Platform::RawValues<SkerrowUI::FeedbackLaunchScreen> {
    using S = SkerrowUI::FeedbackLaunchScreen;
    static constexpr Platform::RawValueTable<S, 3> table { {
        { S::form, "feedback" },
        { S::withoutDiagnostics, "feedback/diagnostics-off" },
        { S::draft, "feedback/draft" },
    } };
};
