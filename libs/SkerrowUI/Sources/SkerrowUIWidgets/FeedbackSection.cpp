#include "FeedbackSection.h"

#include "FeedbackCopy.h"
#include "FeedbackWindow.h"
#include "Skerrow.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace SkerrowUI {

namespace {

constexpr int sectionSpacing = 6;

} // namespace

QLabel* sectionHeader(const QString& title, QWidget* parent)
{
    auto* header = new QLabel(title, parent);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    return header;
}

FeedbackSection::FeedbackSection(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("skerrow.feedbackSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sectionSpacing);

    m_header = sectionHeader(FeedbackCopy::sectionTitle(), this);
    column->addWidget(m_header);

    const bool available = SkerrowKit::Skerrow::shared() != nullptr;
    m_report = new QPushButton(FeedbackCopy::reportProblemWindow(), this);
    m_report->setObjectName(QStringLiteral("skerrow.feedback.reportProblem"));
    m_report->setEnabled(available);
    connect(m_report, &QPushButton::clicked, this, [] { FeedbackWindow::show(FeedbackReport::Source::settings); });
    column->addWidget(m_report, 0, Qt::AlignLeft);

    if (!available) {
        m_unavailable = new QLabel(FeedbackCopy::reportingUnavailable(), this);
        m_unavailable->setObjectName(QStringLiteral("skerrow.feedback.reportingUnavailable"));
        m_unavailable->setForegroundRole(QPalette::PlaceholderText);
        m_unavailable->setWordWrap(true);
        column->addWidget(m_unavailable);
    }
}

} // namespace SkerrowUI
