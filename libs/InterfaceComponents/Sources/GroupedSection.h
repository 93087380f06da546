#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace InterfaceComponents {

// One section of a grouped form: an optional header above a rounded plate that holds the
// section's rows, and an optional footer of secondary text under it. Sections built by other
// libraries for a host's form (such as a settings window) use this too, so their headers and
// plates match the host's own.
class GroupedSection : public QWidget {
    Q_OBJECT

public:
    static constexpr int plateRadius = 8;
    static constexpr int platePadding = 10;
    static constexpr int rowSpacing = 8;
    static constexpr int captionGap = 4;
    static constexpr qreal plateEdgeOpacity = 0.12;
    // The header and footer start where the plate's rows start.
    static constexpr int captionIndent = platePadding;

    explicit GroupedSection(const QString& header = {}, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    // The footer label, made on first use.
    QLabel* footer();
    QLabel* header() const { return m_header; }
    // The rounded plate the rows sit on.
    QWidget* plate() const { return m_plate; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_header = nullptr;
    QLabel* m_footer = nullptr;
    QWidget* m_plate;
    QVBoxLayout* m_rows;
    QVBoxLayout* m_column;
};

} // namespace InterfaceComponents
