#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace HalcyraUI {

namespace AppTextMetrics {
inline constexpr int lineSpacing = 2;
} // namespace AppTextMetrics

// The texts of one app in the apps list: its name, its summary (cut after `summaryLines` lines
// when given) and the detail line, the last two in the secondary text colour.
class AppText final : public QWidget {
    Q_OBJECT

public:
    AppText(const QString& name, const QString& summary, const QString& detail, std::optional<int> summaryLines,
        QWidget* parent = nullptr);

    QLabel* nameLabel() const { return m_name; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* detailLabel() const { return m_detail; }
    std::optional<int> summaryLines() const { return m_summaryLines; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void limitSummary();

    QLabel* m_name;
    QLabel* m_summary;
    QLabel* m_detail;
    std::optional<int> m_summaryLines;
};

} // namespace HalcyraUI
