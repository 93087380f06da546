/*
 * Builds the settings section's Report a Problem row. The button is enabled only when
 * SkerrowKit::Skerrow::shared() is non-null at construction. Otherwise the section's footer, kept
 * as m_unavailable, says reporting is unavailable. A click opens the feedback window with the
 * settings as source.
 */
#include "FeedbackSection.h"

#include "FeedbackCopy.h"
#include "FeedbackWindow.h"
#include "Skerrow.h"

#include <QLabel>
#include <QPushButton>

namespace SkerrowUI {

FeedbackSection::FeedbackSection(QWidget* parent)
    : GroupedSection(FeedbackCopy::sectionTitle(), parent)
{
    setObjectName(QStringLiteral("skerrow.feedbackSection"));

    const bool available = SkerrowKit::Skerrow::shared() != nullptr;
    m_report = new QPushButton(FeedbackCopy::reportProblemWindow(), plate());
    m_report->setObjectName(QStringLiteral("skerrow.feedback.reportProblem"));
    m_report->setEnabled(available);
    m_report->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(m_report, &QPushButton::clicked, this, [] { FeedbackWindow::show(FeedbackReport::Source::settings); });
    addRow(m_report);

    if (!available) {
        m_unavailable = footer();
        m_unavailable->setText(FeedbackCopy::reportingUnavailable());
        m_unavailable->setObjectName(QStringLiteral("skerrow.feedback.reportingUnavailable"));
    }
}

} // namespace SkerrowUI
